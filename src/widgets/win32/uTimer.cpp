/*
 * Runs each TTimer's OnTimer from a thread timer: enabling records the system's timer id in a
 * shared map, and the callback looks the id up there, so a tick for a disabled or destroyed timer
 * runs nothing.
 */
#include "widgets/win32/uTimer.h"

#include <map>

#include "util/win32/uCallbackGuard.h"

namespace {
// Thread timers carry no user data: the id leads back to the object.
std::map<UINT_PTR, TTimer*>& Timers() {
  static std::map<UINT_PTR, TTimer*> timers;
  return timers;
}
}  // namespace

void TTimer::SetEnabled(bool enabled) {
  if (enabled == Enabled()) return;
  if (enabled) {
    id_ = SetTimer(nullptr, 0, interval_, &TTimer::TimerProc);
    if (id_) Timers()[id_] = this;
  } else {
    KillTimer(nullptr, id_);
    Timers().erase(id_);
    id_ = 0;
  }
}

void TTimer::SetInterval(UINT intervalMs) {
  interval_ = intervalMs;
  // The system timer is restarted so it takes the new interval.
  if (Enabled()) {
    SetEnabled(false);
    SetEnabled(true);
  }
}

void CALLBACK TTimer::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  GuardCallback([id] {
    auto it = Timers().find(id);
    if (it == Timers().end() || !it->second->OnTimer) return;
    it->second->OnTimer();
  });
}
