#pragma once
// The one ASCII lower-casing of the program. Paths, record keys and names are
// compared after it; bytes outside A-Z (UTF-8 sequences included) stay as
// they are, so it never changes the length or breaks a multi-byte character.
#include <string>
#include <string_view>

constexpr char LowerAsciiChar(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Lower-cases the ASCII letters A-Z only; every other byte stays as it is.
std::string LowerCaseAscii(std::string_view text);
