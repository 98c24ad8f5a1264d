#pragma once
// The one ASCII case folding of the program, and its hex digits. Paths, record
// keys and names are compared after folding; bytes outside A-Z (UTF-8
// sequences included) stay as they are, so it never changes the length or
// breaks a multi-byte character.
#include <string>
#include <string_view>

constexpr char LowerAsciiChar(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Lower-cases the ASCII letters A-Z only; every other byte stays as it is.
std::string LowerCaseAscii(std::string_view text);

// True when the texts are the same but for the case of A-Z.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept;
bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) noexcept;

// The value of a hex digit of either case; -1 for any other character.
constexpr int HexDigitValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

enum class THexCase { Upper, Lower };
// Appends a byte's two hex digits, the high one first.
void AppendHexPair(std::string& out, unsigned char byte, THexCase hexCase = THexCase::Upper);
