#pragma once
// The worker's stop and pause controls. The worker only ever stops or pauses at
// a checkpoint between units of work, never at an arbitrary instruction, so it
// holds nothing the main thread may need while it waits.
#include <condition_variable>
#include <functional>
#include <mutex>

class TScanGate {
public:
  // Stop request: the run ends at its next check.
  void Terminate();
  bool Terminated() const;

  // Pause: the worker waits at its next checkpoint until Resume. A stop request
  // does not end a pause; it takes effect after the resume.
  void Pause();
  void Resume();
  bool Paused() const;
  // True while the worker is actually held at a checkpoint.
  bool Holding() const;

  // Called by the worker between units of work.
  void Checkpoint();

  // The run's fixed pauses; off for tools that want no waiting.
  bool FixedPauses = true;
  // Waits ms milliseconds when FixedPauses is on. Tests replace it to act at a given pause.
  std::function<void(int ms)> SleepHook;
  void Sleep(int ms);

private:
  mutable std::mutex mutex_;
  std::condition_variable resumed_;
  bool terminated_ = false;
  bool paused_ = false;
  bool holding_ = false;
};
