/*
 * Case-insensitive ASCII comparison and hex output, built on LowerAsciiChar.
 */
#include "util/uText.h"

std::string LowerCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAsciiChar(c);
  return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  // When the sizes are equal, a prefix match over the full length is equality.
  return a.size() == b.size() && StartsWithIgnoringAsciiCase(a, b);
}

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) noexcept {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (LowerAsciiChar(text[i]) != LowerAsciiChar(prefix[i])) return false;
  return true;
}

void AppendHexPair(std::string& out, unsigned char byte, THexCase hexCase) {
  // byte >> 4 and byte & 0x0F each lie in 0 to 15, so each one picks one of the sixteen digits.
  // For example, 0xA7 gives "A7".
  const char* digits = hexCase == THexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  out += digits[byte >> 4];
  out += digits[byte & 0x0F];
}
