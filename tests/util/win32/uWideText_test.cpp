#include "util/win32/uWideText.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

// Names from the system survive the trip to UTF-8 and back exactly, lone
// surrogates included; the well-formed ones are plain UTF-8.
TEST(WideText, NamesRoundTripExactly) {
  struct TCase {
    std::wstring wide;
    std::string utf8;
  };
  const TCase cases[] = {
      {L"", ""},
      {L"abc", "abc"},
      {L"Caf\u00e9", "Caf\xC3\xA9"},
      {L"\u0418\u0432", "\xD0\x98\xD0\xB2"},
      {L"\u4e2d", "\xE4\xB8\xAD"},
      {L"\U0001F600", "\xF0\x9F\x98\x80"},
      {L"\xD800x", "\xED\xA0\x80x"},  // a lone high surrogate
      {L"x\xDC00", "x\xED\xB0\x80"},  // a lone low surrogate
      {L"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},  // the wrong order is no pair
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
  }
  // Bytes that are not UTF-8 become U+FFFD, one per byte, and decoding moves on.
  EXPECT_EQ(Utf8ToWide("a\xFF\xC3z"), L"a\xFFFD\xFFFDz");
}

// The ANSI code page of Wine's default locale is 1252: Latin accents fit,
// Cyrillic and CJK do not, and the conversion says so instead of guessing.
TEST(WideText, AnsiConversionTellsWhatItCannotHold) {
  ASSERT_EQ(GetACP(), 1252u);
  struct TCase {
    std::string utf8;
    std::string ansi;
    bool lossless;
  };
  const TCase cases[] = {
      {"plain", "plain", true},
      {"Caf\xC3\xA9", "Caf\xE9", true},
      {"\xD0\x98\xD0\xB2", "??", false},
      {"\xE4\xB8\xAD", "?", false},
      {"A\xCC\x88", "A?", false},  // a combining mark: no best-fit look-alike either
  };
  for (const TCase& c : cases) {
    bool lossless = !c.lossless;
    EXPECT_EQ(Utf8ToAnsi(c.utf8, &lossless), c.ansi) << c.utf8;
    EXPECT_EQ(lossless, c.lossless) << c.utf8;
    EXPECT_EQ(FitsAnsiCodePage(c.utf8), c.lossless) << c.utf8;
  }
  EXPECT_EQ(AnsiToUtf8("Caf\xE9"), "Caf\xC3\xA9");
}
