#pragma once
// A timer on the thread's message loop: OnTimer runs every Interval ms while Enabled.
#include <windows.h>

#include <functional>

class TTimer {
public:
  explicit TTimer(UINT intervalMs = 1000) : interval_(intervalMs) {}
  ~TTimer() { SetEnabled(false); }
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  void SetEnabled(bool enabled);
  bool Enabled() const noexcept { return id_ != 0; }
  void SetInterval(UINT intervalMs);
  UINT Interval() const noexcept { return interval_; }

  std::function<void()> OnTimer;

private:
  static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD);
  UINT interval_;
  UINT_PTR id_ = 0;
};
