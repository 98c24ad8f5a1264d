// The case folding and hex digits every parser and writer shares: only A-Z
// fold, so a UTF-8 name never matches another by accident.
#include "util/uText.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextFolding, OnlyAsciiLettersFold) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"C:\\Windows\\Explorer.EXE", "c:\\windows\\explorer.exe", true},
      {"", "", true},
      {"abc", "abcd", false},
      {"[", "{", false},                    // 0x5B and 0x7B differ by 0x20 but are not letters
      {"@", "`", false},
      {"\xC3\x84", "\xC3\xA4", false},      // Ä and ä in UTF-8: never folded
      {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    EXPECT_EQ(LowerCaseAscii(c.a) == LowerCaseAscii(c.b), c.equal) << c.a;
  }
  EXPECT_TRUE(StartsWithIgnoringAsciiCase("HTTP://host/", "http://"));
  EXPECT_TRUE(StartsWithIgnoringAsciiCase("http://host/", "HTTP://"));
  EXPECT_FALSE(StartsWithIgnoringAsciiCase("http:/", "http://"));
  EXPECT_EQ(LowerCaseAscii("Ab\xC3\x84Z"), "ab\xC3\x84z");
}

TEST(TextHex, PairsAndDigitsRoundTrip) {
  std::string upper, lower;
  for (int byte = 0; byte < 256; ++byte) {
    upper.clear();
    lower.clear();
    AppendHexPair(upper, static_cast<unsigned char>(byte));
    AppendHexPair(lower, static_cast<unsigned char>(byte), THexCase::Lower);
    ASSERT_EQ(upper.size(), 2u);
    EXPECT_EQ(LowerCaseAscii(upper), lower);
    EXPECT_EQ(HexDigitValue(upper[0]) * 16 + HexDigitValue(upper[1]), byte);
    EXPECT_EQ(HexDigitValue(lower[0]) * 16 + HexDigitValue(lower[1]), byte);
  }
  EXPECT_EQ(upper, "FF");
  for (const char c : std::string("gG/:@`\x80 "))
    EXPECT_EQ(HexDigitValue(c), -1) << c;
}
