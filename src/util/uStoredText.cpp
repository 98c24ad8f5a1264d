/*
 * Converts between stored single-byte text and UTF-8 through one process-wide codec. Each
 * conversion first checks whether a codec is installed and whether the text is plain ASCII. The
 * codec is called only when both hold, so ASCII text, and every text in a build without a codec,
 * passes through as its own bytes.
 */
#include "util/uStoredText.h"

namespace {

TStoredTextCodec& Codec() {
  // A function-local static exists before its first use, whatever order the other statics are
  // initialized in.
  static TStoredTextCodec codec;
  return codec;
}

bool IsAscii(std::string_view text) {
  // Blocks of 64 bytes ORed together without a branch per byte, which the
  // compiler turns into vector code: a whole record text is checked at once.
  constexpr std::size_t kBlock = 64;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t left = text.size();
  for (; left >= kBlock; p += kBlock, left -= kBlock) {
    unsigned char any = 0;
    // Any byte of 0x80 or above sets the top bit of the OR, so a single comparison decides a whole
    // 64-byte block. The tail of fewer than 64 bytes is checked byte by byte below.
    for (std::size_t i = 0; i < kBlock; ++i) any = static_cast<unsigned char>(any | p[i]);
    if (any >= 0x80) return false;
  }
  for (; left != 0; ++p, --left) {
    if (*p >= 0x80) return false;
  }
  return true;
}

}  // namespace

TStoredTextCodec SetStoredTextCodec(TStoredTextCodec codec) {
  // The current codec is moved out first so it can be returned to the caller.
  TStoredTextCodec previous = std::move(Codec());
  Codec() = std::move(codec);
  return previous;
}

std::string StoredTextToUtf8(std::string_view stored) {
  if (!Codec().ToUtf8 || IsAscii(stored)) return std::string(stored);
  return Codec().ToUtf8(stored);
}

bool StoredTextIsUtf8(std::string_view stored) { return !Codec().ToUtf8 || IsAscii(stored); }

std::string_view StoredTextToUtf8(std::string_view stored, std::string& buffer) {
  if (!Codec().ToUtf8 || IsAscii(stored)) return stored;
  buffer = Codec().ToUtf8(stored);
  return buffer;
}

std::string Utf8ToStoredText(std::string_view utf8) {
  if (!Codec().FromUtf8 || IsAscii(utf8)) return std::string(utf8);
  return Codec().FromUtf8(utf8);
}
