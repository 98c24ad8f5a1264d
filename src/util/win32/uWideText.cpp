#include "util/win32/uWideText.h"

#include <windows.h>

#include <climits>

#include "util/uStoredText.h"
#include "util/uUtf8.h"

namespace {

// The conversion calls take int lengths; longer texts are cut at this size,
// far beyond any name or record line the program handles.
constexpr std::size_t kMaxConvertChars = INT_MAX / 4;

int ClampedLength(std::size_t size) { return static_cast<int>(size < kMaxConvertChars ? size : kMaxConvertChars); }

std::wstring AnsiToWide(std::string_view text) {
  if (text.empty()) return {};
  const int length = ClampedLength(text.size());
  const int chars = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (chars <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(chars), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), chars);
  return wide;
}

std::string AnsiFromWide(std::wstring_view text, BOOL* usedDefault) {
  if (text.empty()) return {};
  const int length = ClampedLength(text.size());
  // No best fit: a character without a place becomes the default '?', never a look-alike.
  const int bytes =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0, nullptr, usedDefault);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, out.data(), bytes, nullptr, usedDefault);
  return out;
}

}  // namespace

// The system's names are UTF-16 that need not be well formed: a registry value
// or file may be named with a lone surrogate, and a conversion that replaced it
// could not open that name again (an item read but never examined). So a lone
// surrogate is written as the three bytes UTF-8 would give its number, and
// read back from them: every name survives the round trip exactly.
std::wstring Utf8ToWide(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    // ED A0..BF xx: a surrogate's number, as WideToUtf8 writes a lone one.
    if (lead == 0xED && text.size() - pos >= 3 && (static_cast<unsigned char>(text[pos + 1]) & 0xE0) == 0xA0 &&
        (static_cast<unsigned char>(text[pos + 2]) & 0xC0) == 0x80) {
      wide += static_cast<wchar_t>(0xD000 | ((text[pos + 1] & 0x3F) << 6) | (text[pos + 2] & 0x3F));
      pos += 3;
      continue;
    }
    const char32_t c = NextUtf8Char(text, pos);
    if (c >= 0x10000) {
      wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(c);
    }
  }
  return wide;
}

std::string WideToUtf8(std::wstring_view text) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "the system's wide text is UTF-16");
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::string AnsiToUtf8(std::string_view text) { return WideToUtf8(AnsiToWide(text)); }

std::string Utf8ToAnsi(std::string_view text, bool* lossless) {
  BOOL usedDefault = FALSE;
  const std::wstring wide = Utf8ToWide(text);
  std::string out = AnsiFromWide(wide, &usedDefault);
  // A character that the code page has no place for comes back as another
  // one (best fit) or the default; the round trip shows both.
  if (lossless) *lossless = !usedDefault && AnsiToWide(out) == wide;
  return out;
}

void UseAnsiStoredText() {
  SetStoredTextCodec({[](std::string_view stored) { return AnsiToUtf8(stored); },
                      [](std::string_view utf8) { return Utf8ToAnsi(utf8); }});
}

bool FitsAnsiCodePage(std::string_view text) {
  bool lossless = false;
  Utf8ToAnsi(text, &lossless);
  return lossless;
}
