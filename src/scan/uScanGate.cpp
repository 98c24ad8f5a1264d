/*
 * Keeps the stop, pause and held flags under one mutex; the worker blocks in Checkpoint on the
 * condition variable until Resume clears the pause and wakes it.
 */
#include "scan/uScanGate.h"

#include <chrono>
#include <thread>

void TScanGate::Terminate() {
  std::lock_guard lock(mutex_);
  terminated_ = true;
}

bool TScanGate::Terminated() const {
  std::lock_guard lock(mutex_);
  return terminated_;
}

void TScanGate::Pause() {
  std::lock_guard lock(mutex_);
  paused_ = true;
}

void TScanGate::Resume() {
  {
    std::lock_guard lock(mutex_);
    paused_ = false;
  }
  resumed_.notify_all();
}

bool TScanGate::Paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

bool TScanGate::Holding() const {
  std::lock_guard lock(mutex_);
  return holding_;
}

void TScanGate::Checkpoint() {
  std::unique_lock lock(mutex_);
  // This is set before the wait, which releases the mutex, so Holding reports true while the
  // worker is blocked.
  holding_ = paused_;
  resumed_.wait(lock, [this] { return !paused_; });
  holding_ = false;
}

void TScanGate::Sleep(int ms) {
  // A set hook takes the wait even when FixedPauses is off.
  if (SleepHook) {
    SleepHook(ms);
    return;
  }
  if (FixedPauses && ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
