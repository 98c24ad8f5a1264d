#pragma once
// Reading the program's UTF-8 text one character at a time, for the few places
// that must count or re-encode characters (the rich text of the HTML view).
#include <cstddef>
#include <string_view>

inline constexpr char32_t kReplacementChar = 0xFFFD;

// The character that starts at `pos`, advancing `pos` past it. A byte that does
// not start a well-formed sequence (overlong, surrogate, beyond U+10FFFF, cut
// short) gives U+FFFD and advances by one byte, so decoding always moves on.
// `pos` must be below text.size().
char32_t NextUtf8Char(std::string_view text, std::size_t& pos) noexcept;
