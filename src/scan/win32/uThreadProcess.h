#pragma once
// One scan on a worker thread. The run's events are handled on the thread that
// created the object (the main thread) while the worker waits for each handler
// to return. Created suspended; Resume starts it.
#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "scan/uScanRun.h"
#include "util/win32/uHandles.h"
#include "util/win32/uUiQueue.h"

// How long the destructor waits for a worker it has stopped. A stopped worker
// ends at its next check, after the unit of work it is in: one collector's
// reading or one item, local registry and file reads that take milliseconds.
// One that takes longer is held in a system call that does not return (a file
// named on a network host that does not answer); the owner going away, the
// program closing, must not hang with it.
inline constexpr DWORD kStopWaitMs = 10000;

// The system calls that build the bridge to the owner's thread. The tests hand
// in failing ones: the real calls cannot be made to fail on demand.
struct TThreadProcessCalls {
  decltype(&::CreateEventA) NewEvent = &::CreateEventA;
  TUiQueue::TNewWindow NewWindow = &::CreateWindowExA;  // the queue's window
  decltype(&::CreateThread) NewThread = &::CreateThread;
};

class TThreadProcess {
public:
  // `known`: places already known to be unreadable (databases that did not
  // load); they head the run's skipped places. Raises ENbError naming the call
  // when the thread or what it needs to reach this thread cannot be created;
  // nothing is left behind then. The collectors and rules must outlive the
  // worker (see the destructor).
  TThreadProcess(const TScanCollectors& collectors, IScanRules& rules, TSkippedPlaces known = {},
                 const TThreadProcessCalls& calls = {});
  // Stops the run, abandons its events and waits for the worker, at most
  // stopWait (kStopWaitMs). A worker that has not ended by then is left to end
  // by itself: what it uses of this object lives on with it and is freed when
  // its run routine returns, and, stopped and abandoned, it raises no event
  // and touches no window. The collectors and rules it was given must then
  // outlive it (the scan factory's live until the program ends).
  ~TThreadProcess();
  TThreadProcess(const TThreadProcess&) = delete;
  TThreadProcess& operator=(const TThreadProcess&) = delete;

  std::function<void(TThreadProcess& sender, TUnitInfo& item, std::int32_t position)> OnItemFound;
  std::function<void(TThreadProcess& sender)> OnFinish;
  std::function<void(TThreadProcess& sender, const std::string& text, std::int32_t currentIndex,
                     std::int32_t position)> OnProgress;
  std::function<void(TThreadProcess& sender, const std::string& text)> OnStatus;
  std::function<void(TThreadProcess& sender, const std::string& text, std::int32_t currentIndex,
                     std::int32_t position)> OnSectionProgress;

  // Starts the run, or continues it after Suspend.
  void Resume();
  // Holds the worker at its next point between units of work.
  void Suspend();
  bool Suspended() const;
  // Stop request: the run ends at its next check.
  void Terminate();
  bool Terminated() const;
  // The run's fixed pauses (on by default).
  void SetFixedPauses(bool on);
  // The bound on waiting for a stopped worker (the destructor's, and the
  // window's when it closes); kStopWaitMs unless a test shortens it.
  void SetStopWait(DWORD ms) noexcept { stopWait_ = ms; }
  DWORD StopWait() const noexcept { return stopWait_; }
  std::int32_t Position() const noexcept;
  std::int32_t CurrentIndex() const noexcept;
  const std::string& StatusText() const noexcept;
  // Every place the run could not read; complete when the finish event is
  // raised (read it there or once Finished).
  const TSkippedPlaces& Skipped() const noexcept;
  // What the run listed and counted, with the places above; complete, like
  // them, when the finish event is raised.
  const TScanResult& Result() const noexcept;

  // True once the run routine has returned.
  bool Finished() const;
  // Waits until the run routine has returned, handling the run's events (and the
  // thread's other messages) meanwhile, so a handler the worker waits for still runs.
  // Also ends when the wait itself fails (the thread handle is no longer valid).
  void WaitFor();
  // The same, for at most timeoutMs (INFINITE: no limit): true when the run
  // routine has returned, false when the time is up or the wait failed with the
  // worker still running (held in a call that does not return; see the destructor).
  bool WaitFor(DWORD timeoutMs);
  // Stops handling events: a worker waiting for a handler goes on without it and
  // no later event waits. For an owner that goes away before the run has ended.
  void Abandon();

private:
  // What the worker uses: shared between this object and the worker, so a
  // worker the destructor gave up on never reaches freed memory.
  struct TShared;

  static DWORD WINAPI ThreadMain(LPVOID shared);
  // Runs the pending call of the worker, on the owner's thread.
  void RunPendingCall();

  std::shared_ptr<TShared> shared_;
  std::unique_ptr<TUiQueue> queue_;  // made by the constructor, between the events and the thread
  TKernelHandle thread_;
  bool started_ = false;
  DWORD stopWait_ = kStopWaitMs;
};
