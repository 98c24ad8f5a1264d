/*
 * Turns Win32 error codes into readable text and raises ENbError with it; FailCall reads the last
 * error when none is given and words the message through CallFailureText and SystemErrorText.
 */
#include "util/win32/uSystemError.h"

#include "util/uErrors.h"
#include "util/win32/uHandles.h"
#include "util/win32/uWideText.h"

std::string SystemErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  // ALLOCATE_BUFFER makes the system store a buffer it allocated through the cast pointer; length
  // counts characters without the ending zero.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const TLocalMemory owner(buffer);  // allocated by the system for us
  std::string text = length != 0 && buffer != nullptr ? WideToUtf8(std::wstring_view(buffer, length)) : std::string();
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // A code the system has no text for, say 12345, gives "System error 12345".
  if (text.empty()) text = "System error " + std::to_string(error);
  return text;
}

// Context "Cannot start the scan", call "CreateFileW" and error 5 give "Cannot start the scan:
// CreateFileW failed. " followed by the system's text for 5.
std::string CallFailureText(std::string_view context, std::string_view call, DWORD error) {
  std::string text(context);
  text += ": ";
  text += call;
  text += " failed. ";
  text += SystemErrorText(error);
  return text;
}

void FailCall(std::string_view context, std::string_view call, DWORD error) {
  throw ENbError(CallFailureText(context, call, error));
}

void FailCall(std::string_view context, std::string_view call) {
  // Read first: building the text allocates, which may change the last error.
  const DWORD error = GetLastError();
  FailCall(context, call, error);
}
