#include "util/uStoredText.h"

namespace {

TStoredTextCodec& Codec() {
  static TStoredTextCodec codec;
  return codec;
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

TStoredTextCodec SetStoredTextCodec(TStoredTextCodec codec) {
  TStoredTextCodec previous = std::move(Codec());
  Codec() = std::move(codec);
  return previous;
}

std::string StoredTextToUtf8(std::string_view stored) {
  if (!Codec().ToUtf8 || IsAscii(stored)) return std::string(stored);
  return Codec().ToUtf8(stored);
}

std::string Utf8ToStoredText(std::string_view utf8) {
  if (!Codec().FromUtf8 || IsAscii(utf8)) return std::string(utf8);
  return Codec().FromUtf8(utf8);
}
