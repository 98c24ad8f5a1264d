#include "util/win32/uLocalDate.h"

#include "util/win32/uWideText.h"

namespace {

// Longest date or time text a locale produces is far below this (LOCALE_SSHORTDATE
// pictures are at most 80 characters).
constexpr int kMaxDateTextLength = 128;

}  // namespace

std::string ShortDateText(const SYSTEMTIME& time) {
  wchar_t text[kMaxDateTextLength] = {};
  if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, text, kMaxDateTextLength) == 0) return {};
  return WideToUtf8(text);
}

std::string TimeText(const SYSTEMTIME& time) {
  wchar_t text[kMaxDateTextLength] = {};
  if (GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, text, kMaxDateTextLength) == 0) return {};
  return WideToUtf8(text);
}
