#pragma once
// One scan on a worker thread. The run's events are handled on the thread that
// created the object (the main thread) while the worker waits for each handler
// to return. Created suspended; Resume starts it.
#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

#include "scan/uScanRun.h"
#include "util/win32/uHandles.h"

class TThreadProcess {
public:
  // `known`: places already known to be unreadable (databases that did not
  // load); they head the run's skipped places. Raises ENbError when the
  // thread or what it needs to reach this thread cannot be created.
  TThreadProcess(const TScanCollectors& collectors, IScanRules& rules, TSkippedPlaces known = {});
  // Waits for the run routine to return (abandoning the events first if it has not).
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
  void SetFixedPauses(bool on) { gate_.FixedPauses = on; }
  std::int32_t Position() const noexcept { return run_.Position; }
  std::int32_t CurrentIndex() const noexcept { return run_.CurrentIndex; }
  const std::string& StatusText() const noexcept { return run_.StatusText; }
  // Every place the run could not read; complete when the finish event is
  // raised (read it there or once Finished).
  const TSkippedPlaces& Skipped() const noexcept { return run_.Skipped(); }

  // True once the run routine has returned.
  bool Finished() const;
  // Waits until the run routine has returned, handling the run's events (and the
  // thread's other messages) meanwhile, so a handler the worker waits for still runs.
  void WaitFor();
  // Stops handling events: a worker waiting for a handler goes on without it and
  // no later event waits. For an owner that goes away before the run has ended.
  void Abandon();

private:
  static DWORD WINAPI ThreadMain(LPVOID self);
  static LRESULT CALLBACK SyncWindowProc(HWND, UINT, WPARAM, LPARAM);
  // Runs fn on the owner's thread and waits; rethrows what fn raised.
  void Synchronize(const std::function<void()>& fn);
  void RunPendingCall();

  // Hands each event of the run to its handler on the owner's thread.
  struct TBridge : IScanEvents {
    explicit TBridge(TThreadProcess& owner) : owner(owner) {}
    void OnSectionProgress(const std::string& text, std::int32_t currentIndex, std::int32_t position) override;
    void OnStatus(const std::string& text) override;
    void OnProgress(const std::string& text, std::int32_t currentIndex, std::int32_t position) override;
    void OnItemFound(TUnitInfo& item, std::int32_t position) override;
    void OnFinish() override;
    TThreadProcess& owner;
  };

  TScanGate gate_;
  TBridge bridge_{*this};
  TScanRun run_;
  TWindowHandle syncWindow_;
  TKernelHandle thread_;
  TKernelHandle callDone_;   // auto-reset: the owner ran the pending call
  TKernelHandle abandoned_;  // manual-reset: the owner handles no more events
  bool started_ = false;

  std::mutex callMutex_;
  const std::function<void()>* pendingCall_ = nullptr;
  std::exception_ptr callError_;
};
