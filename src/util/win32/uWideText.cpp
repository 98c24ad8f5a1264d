#include "util/win32/uWideText.h"

#include <windows.h>

#include <climits>

namespace {

// The conversion calls take int lengths; longer texts are cut at this size,
// far beyond any name or record line the program handles.
constexpr std::size_t kMaxConvertChars = INT_MAX / 4;

int ClampedLength(std::size_t size) { return static_cast<int>(size < kMaxConvertChars ? size : kMaxConvertChars); }

std::wstring ToWide(UINT codePage, DWORD flags, std::string_view text) {
  if (text.empty()) return {};
  const int length = ClampedLength(text.size());
  const int chars = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (chars <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(chars), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), chars);
  return wide;
}

std::string FromWide(UINT codePage, std::wstring_view text, BOOL* usedDefault) {
  if (text.empty()) return {};
  const int length = ClampedLength(text.size());
  // The UTF-8 conversion refuses a default character and the used-default flag.
  const bool utf8 = codePage == CP_UTF8;
  // No best fit: a character without a place becomes the default '?', never a look-alike.
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int bytes = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr,
                                        utf8 ? nullptr : usedDefault);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), length, out.data(), bytes, nullptr, utf8 ? nullptr : usedDefault);
  return out;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) { return ToWide(CP_UTF8, 0, text); }

std::string WideToUtf8(std::wstring_view text) { return FromWide(CP_UTF8, text, nullptr); }

std::string AnsiToUtf8(std::string_view text) { return WideToUtf8(ToWide(CP_ACP, 0, text)); }

std::string Utf8ToAnsi(std::string_view text, bool* lossless) {
  BOOL usedDefault = FALSE;
  const std::wstring wide = Utf8ToWide(text);
  std::string out = FromWide(CP_ACP, wide, &usedDefault);
  // A character that the code page has no place for comes back as another
  // one (best fit) or the default; the round trip shows both.
  if (lossless) *lossless = !usedDefault && ToWide(CP_ACP, 0, out) == wide;
  return out;
}

bool FitsAnsiCodePage(std::string_view text) {
  bool lossless = false;
  Utf8ToAnsi(text, &lossless);
  return lossless;
}
