#include "util/win32/uCallbackGuard.h"

namespace {

TCallbackErrorHandler& Handler() {
  static TCallbackErrorHandler handler;
  return handler;
}

}  // namespace

void SetCallbackErrorHandler(TCallbackErrorHandler handler) { Handler() = std::move(handler); }

void ReportCallbackError(const std::string& message) noexcept {
  try {
    if (Handler()) Handler()(message);
  } catch (...) {
    // The report itself failed (no memory for the box): there is nowhere left
    // to tell, and raising here would unwind through the system after all.
  }
}
