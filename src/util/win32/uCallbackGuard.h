#pragma once
// The one guard at every entry point the system calls (window procedures,
// timer procedures, sort callbacks): no exception unwinds through the
// system's frames, whose unwinding is undefined. An error that no handler
// expected is reported and the call returns a fallback; the program goes on.
#include <exception>
#include <functional>
#include <string>
#include <type_traits>

// Where a caught error goes: the application object installs its standard
// error box; without one the error is dropped.
using TCallbackErrorHandler = std::function<void(const std::string& message)>;
void SetCallbackErrorHandler(TCallbackErrorHandler handler);
void ReportCallbackError(const std::string& message) noexcept;

// Runs fn; returns its result, or fallback after reporting what it raised.
template <typename R, typename Fn>
R GuardCallback(R fallback, Fn&& fn) noexcept {
  try {
    return fn();
  } catch (const std::exception& e) {
    ReportCallbackError(e.what());
  } catch (...) {
    ReportCallbackError("Unknown error");
  }
  return fallback;
}

// The same for a callback without a result.
template <typename Fn>
void GuardCallback(Fn&& fn) noexcept {
  GuardCallback(0, [&] {
    fn();
    return 0;
  });
}
