/*
 * Computes and checks the MAC-based seal of a quarantine entry. The MAC inputs are framed with
 * labels and 8-byte lengths. The seal file is written and parsed as a header, file records and a
 * final mac record. SealFileTag tags each stored file, and SealEntry binds those tags to the
 * manifest bytes. CheckSeal verifies the entry MAC first, then the file names, then each file's
 * tag, and SealedFileMatches re-checks bytes at restore time against the seal CheckSeal returned.
 * The MAC function itself is supplied by the caller.
 */
#include "removal/uQuarantineSeal.h"

#include <array>
#include <cstdint>

#include "util/uUtils.h"

namespace {

constexpr char kSealHeader[] = "Nettlebane quarantine seal 1";
// Each MAC input starts with its own label, so a file tag can never pass for
// an entry MAC or the other way round.
constexpr std::string_view kFileLabel = "Nettlebane quarantine file 1\n";
constexpr std::string_view kEntryLabel = "Nettlebane quarantine entry 1\n";

using TLength = std::array<char, 8>;

// Little-endian: 300 gives the bytes 2C 01 followed by six zero bytes.
TLength LengthBytes(std::uint64_t length) {
  TLength bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return bytes;
}

std::string_view View(const TLength& bytes) { return {bytes.data(), bytes.size()}; }

std::optional<std::string> CheckedMac(const TQuarantineMac& mac, TMacParts parts) {
  if (!mac) return std::nullopt;
  auto result = mac(parts);
  // A missing function, no result, or a result of any other length all count as no MAC. This way a
  // tag or MAC held here always has kSealMacBytes bytes.
  if (!result || result->size() != kSealMacBytes) return std::nullopt;
  return result;
}

// Compares without an early exit: how long a check takes says nothing of how
// much of a forged MAC was right.
bool SameMac(std::string_view a, std::string_view b) {
  // Sizes are not secret; only the content comparison runs over every byte.
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  return difference == 0;
}

std::optional<std::string> EntryMac(const TQuarantineMac& mac, std::string_view manifest,
                                    const std::vector<TSealedFile>& files) {
  // Lengths live as long as the parts that point at them.
  std::vector<TLength> lengths;
  // Exactly one length per file plus two for the manifest and the file count, so emplace_back
  // never reallocates. If it did, the views pushed into parts would point at freed memory.
  lengths.reserve(2 + files.size());
  std::vector<std::string_view> parts;
  parts.reserve(4 + 3 * files.size());
  parts.push_back(kEntryLabel);
  parts.push_back(View(lengths.emplace_back(LengthBytes(manifest.size()))));
  parts.push_back(manifest);
  parts.push_back(View(lengths.emplace_back(LengthBytes(files.size()))));
  for (const TSealedFile& file : files) {
    parts.push_back(View(lengths.emplace_back(LengthBytes(file.Stored.size()))));
    parts.push_back(file.Stored);
    // Covers the tag and not the file's bytes: the tag already stands for them, so the entry MAC
    // can be checked without reading any data file.
    parts.push_back(file.Tag);
  }
  return CheckedMac(mac, parts);
}

// Same splitting as the manifest's reader: each blank ends a field, so an empty line gives one
// empty field.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t blank = line.find(' ', start);
    const std::size_t end = blank == std::string_view::npos ? line.size() : blank;
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

std::optional<std::string> MacField(std::string_view field) {
  // Exactly 64 hex digits; the empty form "%" is refused by the length check before decoding.
  auto bytes = field.size() == 2 * kSealMacBytes ? BytesOfHexManifestField(field) : std::nullopt;
  return bytes && bytes->size() == kSealMacBytes ? bytes : std::nullopt;
}

std::nullopt_t Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> SealFileTag(const TQuarantineMac& mac, std::string_view stored, std::string_view bytes) {
  const TLength nameLength = LengthBytes(stored.size()), size = LengthBytes(bytes.size());
  // The stored name's length comes before the name, so the boundary between name and bytes is
  // fixed: "ab" with "c" and "a" with "bc" give different inputs.
  const std::string_view parts[] = {kFileLabel, View(nameLength), stored, View(size), bytes};
  return CheckedMac(mac, parts);
}

std::optional<TQuarantineSeal> SealEntry(const TQuarantineMac& mac, std::string_view manifest,
                                         std::vector<TSealedFile> files) {
  // The seal keeps the tags it was given, moved in, together with the MAC computed over them.
  auto entryMac = EntryMac(mac, manifest, files);
  if (!entryMac) return std::nullopt;
  return TQuarantineSeal{std::move(files), std::move(*entryMac)};
}

std::string FormatSeal(const TQuarantineSeal& seal) {
  // File records are written in the order given, and the entry MAC covers that same order.
  std::string out = std::string(kSealHeader) + "\r\n";
  for (const TSealedFile& file : seal.Files)
    out += "file " + EscapeManifestField(file.Stored) + " " + HexManifestField(file.Tag) + "\r\n";
  out += "mac " + HexManifestField(seal.Mac) + "\r\n";
  return out;
}

std::optional<TQuarantineSeal> ParseSeal(std::string_view bytes, std::string* error) {
  if (bytes.size() > kMaxSealBytes) return Fail(error, "too large");
  const std::vector<std::string> lines = SplitLines(bytes);
  // Header lines from other formats, such as the manifest's own, are refused here.
  if (lines.empty() || lines[0] != kSealHeader) return Fail(error, "not a seal");
  TQuarantineSeal seal;
  bool sealed = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> f = Fields(lines[i]);
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    // The mac record must be the last line; anything after it is refused.
    if (sealed) return Fail(error, where + "a record after the mac");
    if (f[0] == "file") {
      const auto stored = f.size() == 3 ? UnescapeManifestField(f[1]) : std::nullopt;
      const auto tag = f.size() == 3 ? MacField(f[2]) : std::nullopt;
      if (!stored || !IsPlainName(*stored) || !tag) return Fail(error, where + "bad file");
      seal.Files.push_back({*stored, *tag});
    } else if (f[0] == "mac") {
      const auto mac = f.size() == 2 ? MacField(f[1]) : std::nullopt;
      if (!mac) return Fail(error, where + "bad mac");
      seal.Mac = *mac;
      sealed = true;
    } else {
      return Fail(error, where + "unknown record");
    }
  }
  if (!sealed) return Fail(error, "no mac");
  return seal;
}

TSealCheck CheckSeal(const TQuarantineMac& mac, std::string_view manifest, const TQuarantineEntry& entry,
                     const std::optional<std::string>& sealBytes, const TReadStoredFile& readStored,
                     TQuarantineSeal* checked) {
  // A missing seal is reported separately from a damaged one so the caller can say which case it
  // met.
  if (!sealBytes) return {TSealVerdict::NoSeal, ""};
  std::string error;
  const auto seal = ParseSeal(*sealBytes, &error);
  if (!seal) return {TSealVerdict::SealDamaged, error};
  // The MAC is taken over the manifest bytes as read and the seal's own file list, so a changed
  // manifest, tag or file order fails here before any data file is opened.
  const auto expected = EntryMac(mac, manifest, seal->Files);
  if (!expected) return {TSealVerdict::KeyUnusable, ""};
  if (!SameMac(*expected, seal->Mac)) return {TSealVerdict::EntryMismatch, ""};
  // The writer seals exactly the manifest's files; anything else was never written by it.
  bool sameFiles = seal->Files.size() == entry.Files.size();
  for (std::size_t i = 0; sameFiles && i < entry.Files.size(); ++i)
    sameFiles = seal->Files[i].Stored == entry.Files[i].Stored;
  if (!sameFiles) return {TSealVerdict::FileMismatch, ""};
  for (const TSealedFile& file : seal->Files) {
    // Without a reader every file counts as unreadable.
    const auto bytes = readStored ? readStored(file.Stored) : std::nullopt;
    if (!bytes) return {TSealVerdict::FileUnreadable, file.Stored};
    const auto tag = SealFileTag(mac, file.Stored, *bytes);
    if (!tag) return {TSealVerdict::KeyUnusable, ""};
    if (!SameMac(*tag, file.Tag)) return {TSealVerdict::FileChanged, file.Stored};
  }
  // Filled only when every check above passed.
  if (checked) *checked = *seal;
  return {};
}

bool SealedFileMatches(const TQuarantineMac& mac, const TQuarantineSeal& seal, std::string_view stored,
                       std::string_view bytes) {
  // The first record with that stored name decides; a name the seal does not hold never matches.
  for (const TSealedFile& file : seal.Files) {
    if (file.Stored != stored) continue;
    const auto tag = SealFileTag(mac, stored, bytes);
    return tag && SameMac(*tag, file.Tag);
  }
  return false;
}

std::string SealProblemText(const TSealCheck& check) {
  switch (check.Verdict) {
    case TSealVerdict::Authentic: return "authentic";
    case TSealVerdict::NoSeal:
      return std::string("it has no ") + kSealName + " (made by an earlier version, or the file was removed)";
    case TSealVerdict::SealDamaged: return std::string("its ") + kSealName + " is damaged (" + check.Detail + ")";
    case TSealVerdict::KeyUnusable:
      return check.Detail.empty() ? "this machine's quarantine key cannot be used" : check.Detail;
    case TSealVerdict::EntryMismatch:
      return "its manifest changed, or it was made with another machine's quarantine key";
    case TSealVerdict::FileMismatch:
      return std::string("its ") + kSealName + " names other data files than its manifest";
    case TSealVerdict::FileChanged: return "its data file " + check.Detail + " changed";
    case TSealVerdict::FileUnreadable: return "its data file " + check.Detail + " cannot be read";
  }
  // Reached only for a value outside the enumeration.
  return "unknown verdict";
}

std::string UnverifiedEntryText(std::string_view id, const TSealCheck& check) {
  const std::string entry = "entry " + std::string(id);
  // An unusable key says nothing about the entry itself, so it is worded as unchecked rather than
  // unauthenticated.
  if (check.Verdict == TSealVerdict::KeyUnusable) return entry + " cannot be checked: " + SealProblemText(check);
  return entry + " is not authenticated by this machine's quarantine key: " + SealProblemText(check);
}

const char* QuarantineStateName(const TListedEntry& entry) {
  // A seal that does not hold overrides the restored mark, which comes from the same unproven
  // manifest.
  if (!entry.Seal.ok()) return "unverified";
  return entry.Restored ? "restored" : "quarantined";
}
