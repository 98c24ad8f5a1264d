#include "util/win32/uWideText.h"

#include <windows.h>

#include <climits>

namespace {
// The text the program converts is a path or a certificate name; the conversion
// functions take int lengths, so anything longer is not converted at all.
constexpr std::size_t kMaxConvertedChars = INT_MAX / 4;
// The program's text is in this code page (see README: text encodings).
constexpr UINT kProgramCodePage = CP_ACP;
}  // namespace

std::wstring ToWide(const std::string& text) {
  if (text.empty() || text.size() > kMaxConvertedChars) return {};
  const int size = static_cast<int>(text.size());
  const int wide = MultiByteToWideChar(kProgramCodePage, 0, text.data(), size, nullptr, 0);
  if (wide <= 0) return {};
  std::wstring out(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(kProgramCodePage, 0, text.data(), size, out.data(), wide);
  return out;
}

std::string FromWide(const std::wstring& text) {
  if (text.empty() || text.size() > kMaxConvertedChars) return {};
  const int size = static_cast<int>(text.size());
  const int narrow = WideCharToMultiByte(kProgramCodePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (narrow <= 0) return {};
  std::string out(static_cast<std::size_t>(narrow), '\0');
  WideCharToMultiByte(kProgramCodePage, 0, text.data(), size, out.data(), narrow, nullptr, nullptr);
  return out;
}
