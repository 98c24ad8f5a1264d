/*
 * Turns PEM text into an RSA modulus and exponent, then lays them out again as a system key blob.
 * ParseRsaPublicKeyPem finds the armoured block and DecodeBase64Body turns its body into DER
 * bytes. TDerReader then walks those bytes one tagged element at a time, either through the
 * SubjectPublicKeyInfo wrapper or straight into the bare RSAPublicKey sequence. Each step returns
 * nothing at the first malformed byte, so a key is either fully parsed or absent.
 */
#include "db/uRsaPublicKey.h"

#include <cstdint>

namespace {

// Maps a character of the standard base64 alphabet to its 6-bit value; -1 marks any other
// character, and the decoder rejects the body for it.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The bytes between the armour lines; nothing for a stray character or a
// body that does not end on a whole group.
std::optional<std::string> DecodeBase64Body(std::string_view body) {
  std::string out;
  std::uint32_t group = 0;
  int have = 0;
  int padding = 0;
  // Each four significant characters fill a 24-bit group that yields up to three bytes; whitespace
  // and line breaks are skipped wherever they fall.
  for (const char c : body) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      // A pad still shifts the group, so the real bits keep their places; it only changes how many
      // bytes the group yields.
      group <<= 6;
    } else {
      const int value = Base64Value(c);
      // A data character after any pad fails, so pads may only close the body.
      if (value < 0 || padding > 0) return std::nullopt;
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    if (++have == 4) {
      // Each pad drops one trailing byte: no pad gives three bytes, one gives two and two give
      // one. Three pads in a group leave too few bits for a byte, so the body fails.
      if (padding > 2) return std::nullopt;
      out += static_cast<char>(group >> 16);
      if (padding < 2) out += static_cast<char>(group >> 8);
      if (padding < 1) out += static_cast<char>(group);
      group = 0;
      have = 0;
    }
  }
  // A partial group left at the end means the body was cut short.
  if (have != 0) return std::nullopt;
  return out;
}

// The body of the one armoured block of this label.
std::optional<std::string_view> ArmouredBody(std::string_view pem, std::string_view label) {
  // The body runs from just after the first BEGIN line of this label to the first END line of the
  // same label after it; any text around the block is ignored.
  const std::string begin = "-----BEGIN " + std::string(label) + "-----";
  const std::string end = "-----END " + std::string(label) + "-----";
  const std::size_t first = pem.find(begin);
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t from = first + begin.size();
  const std::size_t last = pem.find(end, from);
  if (last == std::string_view::npos) return std::nullopt;
  return pem.substr(from, last - from);
}

// A DER reader over a byte span: each read takes one element of a tag and
// hands back its contents, or fails without reading past the span.
class TDerReader {
public:
  explicit TDerReader(std::string_view bytes) : rest_(bytes) {}
  bool Empty() const noexcept { return rest_.empty(); }

  // Reads one tag byte and a length. Below 128 the length byte is the length itself; otherwise its
  // low bits count the length bytes that follow. For 0x82 0x01 0x0A the count is 2 and the length
  // is 0x010A, which is 266, so the contents start after a 4-byte head.
  std::optional<std::string_view> Take(std::uint8_t tag) {
    if (rest_.size() < 2 || static_cast<std::uint8_t>(rest_[0]) != tag) return std::nullopt;
    std::size_t length = static_cast<std::uint8_t>(rest_[1]);
    std::size_t head = 2;
    if (length & 0x80) {
      const std::size_t count = length & 0x7F;
      // One to three length bytes are allowed, so a length never exceeds 0xFFFFFF, and those bytes
      // must lie inside the span.
      if (count == 0 || count > 3 || rest_.size() < 2 + count) return std::nullopt;
      length = 0;
      for (std::size_t i = 0; i < count; ++i) length = (length << 8) | static_cast<std::uint8_t>(rest_[2 + i]);
      if (length < 0x80) return std::nullopt;  // not the shortest form
      head += count;
    }
    // Head never exceeds the span here, so this subtraction cannot wrap; contents longer than what
    // is left fail.
    if (rest_.size() - head < length) return std::nullopt;
    const std::string_view contents = rest_.substr(head, length);
    rest_.remove_prefix(head + length);
    return contents;
  }

private:
  std::string_view rest_;
};

constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kBitString = 0x03;
constexpr std::uint8_t kObjectId = 0x06;
constexpr std::uint8_t kNull = 0x05;
// 1.2.840.113549.1.1.1, rsaEncryption
constexpr std::string_view kRsaEncryption = "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01";

// A positive INTEGER without its leading zero bytes; nothing for zero or a negative one.
std::optional<std::string> PositiveInteger(TDerReader& reader) {
  const auto contents = reader.Take(kInteger);
  // A set top bit in the first byte marks a negative two's-complement number. A positive value
  // whose top bit is set carries a leading zero byte instead, and that zero is stripped below.
  if (!contents || contents->empty() || (static_cast<std::uint8_t>((*contents)[0]) & 0x80)) return std::nullopt;
  std::string_view value = *contents;
  while (!value.empty() && value[0] == '\0') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

// RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
std::optional<TRsaPublicKey> ParseRsaPublicKeyDer(std::string_view der) {
  TDerReader outer(der);
  const auto sequence = outer.Take(kSequence);
  // Bytes left after the outer sequence reject the key, just as extra fields inside it do.
  if (!sequence || !outer.Empty()) return std::nullopt;
  TDerReader fields(*sequence);
  auto modulus = PositiveInteger(fields);
  auto exponent = PositiveInteger(fields);
  if (!modulus || !exponent || !fields.Empty()) return std::nullopt;
  return TRsaPublicKey{std::move(*modulus), std::move(*exponent)};
}

// SubjectPublicKeyInfo ::= SEQUENCE { SEQUENCE { rsaEncryption, NULL }, BIT STRING { RSAPublicKey } }
std::optional<TRsaPublicKey> ParseSubjectPublicKeyInfo(std::string_view der) {
  TDerReader outer(der);
  const auto info = outer.Take(kSequence);
  if (!info || !outer.Empty()) return std::nullopt;
  TDerReader parts(*info);
  const auto algorithm = parts.Take(kSequence);
  const auto key = parts.Take(kBitString);
  if (!algorithm || !key || !parts.Empty()) return std::nullopt;
  TDerReader identifier(*algorithm);
  const auto oid = identifier.Take(kObjectId);
  // Only the RSA algorithm identifier is accepted, and its parameters must be an empty NULL.
  if (!oid || *oid != kRsaEncryption) return std::nullopt;
  const auto parameters = identifier.Take(kNull);
  if (!parameters || !parameters->empty() || !identifier.Empty()) return std::nullopt;
  // The first byte of a BIT STRING counts the unused bits of its last byte. A key must use all of
  // them, and the RSAPublicKey starts after that byte.
  if (key->empty() || (*key)[0] != '\0') return std::nullopt;  // no unused bits
  return ParseRsaPublicKeyDer(key->substr(1));
}

// Writes the lowest byte first, so 0x0102 becomes 02 01 00 00.
void AppendLittleEndian32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// Counts the modulus bits up to its highest set bit. For 256 bytes whose first byte is 0x5A, one
// leading zero bit is dropped, giving 2047. The loop ends only because a parsed modulus has no
// leading zero byte.
std::size_t TRsaPublicKey::Bits() const noexcept {
  if (modulus.empty()) return 0;
  std::size_t bits = 8 * modulus.size();
  for (std::uint8_t top = static_cast<std::uint8_t>(modulus[0]); !(top & 0x80); top <<= 1) --bits;
  return bits;
}

std::optional<TRsaPublicKey> ParseRsaPublicKeyPem(std::string_view pem) {
  // A PUBLIC KEY block is tried first. When that block is present but fails to parse, the result
  // is nothing, and no RSA PUBLIC KEY block is looked for.
  if (const auto body = ArmouredBody(pem, "PUBLIC KEY")) {
    const auto der = DecodeBase64Body(*body);
    return der ? ParseSubjectPublicKeyInfo(*der) : std::nullopt;
  }
  if (const auto body = ArmouredBody(pem, "RSA PUBLIC KEY")) {
    const auto der = DecodeBase64Body(*body);
    return der ? ParseRsaPublicKeyDer(*der) : std::nullopt;
  }
  return std::nullopt;
}

// Six 4-byte header fields come first, then the exponent and modulus as stored. A 2048-bit key
// with a 3-byte exponent gives 24 + 3 + 256 = 283 bytes.
std::string RsaPublicBlob(const TRsaPublicKey& key) {
  std::string blob;
  AppendLittleEndian32(blob, kRsaPublicBlobMagic);
  AppendLittleEndian32(blob, static_cast<std::uint32_t>(key.Bits()));
  AppendLittleEndian32(blob, static_cast<std::uint32_t>(key.exponent.size()));
  AppendLittleEndian32(blob, static_cast<std::uint32_t>(key.modulus.size()));
  AppendLittleEndian32(blob, 0);  // no primes: a public key
  AppendLittleEndian32(blob, 0);
  blob += key.exponent;
  blob += key.modulus;
  return blob;
}
