#pragma once
#include <windows.h>

#include <string>
#include <string_view>

// The system's text for an error code, without its trailing line break;
// "System error N" when the system has none.
std::string SystemErrorText(DWORD error);

// Checked calls: one wording for every Win32 call whose failure ends what the
// caller was doing. context says what that was ("Cannot start the scan"),
// call names the function; the text reads
// "<context>: <call> failed. <the system's text for error>".
std::string CallFailureText(std::string_view context, std::string_view call, DWORD error);
// Raises ENbError with that text.
[[noreturn]] void FailCall(std::string_view context, std::string_view call, DWORD error);
// The same with the calling thread's last error; call it straight after the
// failed call, before anything else can change that error.
[[noreturn]] void FailCall(std::string_view context, std::string_view call);
// Returns result when it is set (a handle, a window, a nonzero BOOL or ATOM);
// raises FailCall with the last error otherwise. For calls that report
// failure by a null or zero result and say why through GetLastError.
template <typename T>
T CheckedCall(std::string_view context, std::string_view call, T result) {
  if (!result) FailCall(context, call);
  return result;
}
