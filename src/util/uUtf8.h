#pragma once
// Reading the program's UTF-8 text one character at a time, for the few places
// that must count or re-encode characters (the rich text of the HTML view).
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char32_t kReplacementChar = 0xFFFD;

// The character that starts at `pos`, advancing `pos` past it. A byte that does
// not start a well-formed sequence (overlong, surrogate, beyond U+10FFFF, cut
// short) gives U+FFFD and advances by one byte, so decoding always moves on.
// `pos` must be below text.size().
char32_t NextUtf8Char(std::string_view text, std::size_t& pos) noexcept;

// UTF-16 text as UTF-8. A surrogate pair is one character; a lone surrogate
// keeps its number (as three bytes), so every text has one spelling and no
// character is lost or merged with the next.
std::string Utf16ToUtf8(std::u16string_view text);
