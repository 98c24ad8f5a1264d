#include "util/uStoredText.h"

#include <gtest/gtest.h>

namespace {

TStoredTextCodec MarkingCodec() {
  return {[](std::string_view stored) { return "<" + std::string(stored) + ">"; },
          [](std::string_view utf8) { return std::string(utf8); }};
}

}  // namespace

// A whole text is the same in UTF-8 only without a byte above 0x7F, wherever in
// a block of the check that byte is; without a codec every text is.
TEST(StoredText, TextIsUtf8AsStoredOnlyWhenAllAscii) {
  const TStoredTextCodec previous = SetStoredTextCodec(MarkingCodec());
  for (std::size_t size = 0; size <= 200; size += size < 140 ? 1 : 13) {
    const std::string ascii(size, '\x7F');
    EXPECT_TRUE(StoredTextIsUtf8(ascii)) << size;
    for (std::size_t at = 0; at < size; ++at) {
      std::string text = ascii;
      text[at] = '\x80';
      ASSERT_FALSE(StoredTextIsUtf8(text)) << size << " " << at;
      std::string buffer;
      EXPECT_EQ(StoredTextToUtf8(text, buffer), "<" + text + ">");
    }
  }
  SetStoredTextCodec({});
  EXPECT_TRUE(StoredTextIsUtf8("\xE9t\xE9"));
  SetStoredTextCodec(previous);
}
