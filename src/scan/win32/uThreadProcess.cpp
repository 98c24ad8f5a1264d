#include "scan/win32/uThreadProcess.h"

#include "util/uErrors.h"
#include "util/win32/uSystemError.h"

namespace {

// What every failure to set up or start the run says first.
constexpr char kStartFailure[] = "Cannot start the scan";

// A post fails when the owner's message queue is full (the system caps it at
// ten thousand messages). The worker tries again a few times, the owner's
// loop draining meanwhile, before it gives up on that one event.
constexpr int kPostAttempts = 50;
constexpr DWORD kPostRetryMs = 20;

}  // namespace

struct TThreadProcess::TShared : IScanEvents {
  TShared(const TScanCollectors& collectors, IScanRules& rules, TSkippedPlaces known)
      : run(collectors, rules, *this, gate, std::move(known)) {}

  // The owner has stopped handling events (it may be gone); read under callMutex
  // before anything is posted to its queue.
  bool IsAbandoned() const { return WaitForSingleObject(abandoned.get(), 0) != WAIT_TIMEOUT; }
  // Runs fn on the owner's thread with the owner and waits; rethrows what fn
  // raised. Does nothing once the owner has abandoned the run. The worker
  // never touches the owner object itself: fn does, on the owner's thread.
  void Synchronize(const std::function<void(TThreadProcess&)>& fn);

  void OnSectionProgress(const std::string& text, std::int32_t currentIndex, std::int32_t position) override {
    Synchronize([&](TThreadProcess& owner) {
      if (owner.OnSectionProgress) owner.OnSectionProgress(owner, text, currentIndex, position);
    });
  }
  void OnStatus(const std::string& text) override {
    Synchronize([&](TThreadProcess& owner) {
      if (owner.OnStatus) owner.OnStatus(owner, text);
    });
  }
  void OnProgress(const std::string& text, std::int32_t currentIndex, std::int32_t position) override {
    Synchronize([&](TThreadProcess& owner) {
      if (owner.OnProgress) owner.OnProgress(owner, text, currentIndex, position);
    });
  }
  void OnItemFound(TUnitInfo& item, std::int32_t position) override {
    Synchronize([&](TThreadProcess& owner) {
      if (owner.OnItemFound) owner.OnItemFound(owner, item, position);
    });
  }
  void OnFinish() override {
    Synchronize([&](TThreadProcess& owner) {
      if (owner.OnFinish) owner.OnFinish(owner);
    });
  }

  TScanGate gate;
  TScanRun run;
  TKernelHandle callDone;   // auto-reset: the owner ran the pending call
  TKernelHandle abandoned;  // manual-reset: the owner handles no more events
  // The owner's queue, posted to only while not abandoned; the owner itself,
  // reached only by the posted calls, which run on its thread while its queue
  // is open (the queue closes with the owner).
  TUiPoster ownerQueue;
  TThreadProcess* owner = nullptr;

  std::mutex callMutex;
  const std::function<void(TThreadProcess&)>* pendingCall = nullptr;
  std::exception_ptr callError;
};

TThreadProcess::TThreadProcess(const TScanCollectors& collectors, IScanRules& rules, TSkippedPlaces known,
                               const TThreadProcessCalls& calls)
    : shared_(std::make_shared<TShared>(collectors, rules, std::move(known))) {
  // On any failure below, what was made is released by its owner as the
  // constructor unwinds: no handle, window or thread is left behind.
  shared_->callDone.reset(CheckedCall(kStartFailure, "CreateEventA", calls.NewEvent(nullptr, FALSE, FALSE, nullptr)));
  shared_->abandoned.reset(CheckedCall(kStartFailure, "CreateEventA", calls.NewEvent(nullptr, TRUE, FALSE, nullptr)));
  // The creating thread's queue: what the worker posts to it runs there.
  queue_ = std::make_unique<TUiQueue>(kStartFailure, calls.NewWindow);
  shared_->ownerQueue = queue_->Poster();
  shared_->owner = this;
  // The worker's own reference to the shared state, released when its run routine returns.
  auto workerShare = std::make_unique<std::shared_ptr<TShared>>(shared_);
  thread_.reset(CheckedCall(kStartFailure, "CreateThread",
                            calls.NewThread(nullptr, 0, &TThreadProcess::ThreadMain, workerShare.get(),
                                            CREATE_SUSPENDED, nullptr)));
  static_cast<void>(workerShare.release());  // the thread owns it now
}

TThreadProcess::~TThreadProcess() {
  // A finished run ignores all of this; a running one stops at its next check
  // and raises no more events; one never started runs to an immediate end.
  Abandon();
  shared_->gate.Terminate();
  shared_->gate.Resume();
  if (!started_) ResumeThread(thread_.get());
  if (WaitForSingleObject(thread_.get(), stopWait_) != WAIT_OBJECT_0) {
    // Held in a call that does not return: left to end by itself. It keeps the
    // shared state alive through its own reference and never reaches this
    // object or its queue again (abandoned above, under the call lock).
  }
  // Calls still queued are dropped unrun when the queue closes with this object.
}

DWORD WINAPI TThreadProcess::ThreadMain(LPVOID share) {
  const std::unique_ptr<std::shared_ptr<TShared>> owned(static_cast<std::shared_ptr<TShared>*>(share));
  TShared& shared = **owned;
  if (shared.IsAbandoned() && shared.gate.Terminated()) return 0;  // released before it was ever started
  shared.run.Execute();
  return 0;
}

void TThreadProcess::Resume() {
  if (!started_) {
    if (ResumeThread(thread_.get()) == static_cast<DWORD>(-1)) FailCall(kStartFailure, "ResumeThread");
    started_ = true;
    return;
  }
  shared_->gate.Resume();
}

void TThreadProcess::Suspend() { shared_->gate.Pause(); }

bool TThreadProcess::Suspended() const { return shared_->gate.Paused(); }

void TThreadProcess::Terminate() { shared_->gate.Terminate(); }

bool TThreadProcess::Terminated() const { return shared_->gate.Terminated(); }

void TThreadProcess::SetFixedPauses(bool on) { shared_->gate.FixedPauses = on; }

std::int32_t TThreadProcess::Position() const noexcept { return shared_->run.Position; }

std::int32_t TThreadProcess::CurrentIndex() const noexcept { return shared_->run.CurrentIndex; }

const std::string& TThreadProcess::StatusText() const noexcept { return shared_->run.StatusText; }

const TSkippedPlaces& TThreadProcess::Skipped() const noexcept { return shared_->run.Skipped(); }

const TScanResult& TThreadProcess::Result() const noexcept { return shared_->run.Result(); }

bool TThreadProcess::Finished() const {
  return started_ && WaitForSingleObject(thread_.get(), 0) == WAIT_OBJECT_0;
}

void TThreadProcess::WaitFor() { static_cast<void>(WaitFor(INFINITE)); }

bool TThreadProcess::WaitFor(DWORD timeoutMs) {
  if (!started_) return false;
  HANDLE thread = thread_.get();
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    // The time left of the bound: dispatching below takes time of its own.
    DWORD wait = INFINITE;
    if (timeoutMs != INFINITE) {
      const ULONGLONG now = GetTickCount64();
      wait = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    }
    // MWMO_INPUTAVAILABLE: also wake for messages already in the queue that an
    // earlier pass saw but left (the loop below stops at a quit message), or
    // the worker's next event could wait there unseen for ever.
    const DWORD result = MsgWaitForMultipleObjectsEx(1, &thread, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // The thread has ended, the time is up, or the wait itself failed: waiting on would spin.
    if (result != WAIT_OBJECT_0 + 1) return Finished();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the outer loop
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    // Messages that keep coming (a queue never empty) must not outlast the bound.
    if (timeoutMs != INFINITE && GetTickCount64() >= deadline) return Finished();
  }
}

void TThreadProcess::Abandon() {
  std::lock_guard lock(shared_->callMutex);
  shared_->pendingCall = nullptr;
  SetEvent(shared_->abandoned.get());
}

void TThreadProcess::TShared::Synchronize(const std::function<void(TThreadProcess&)>& fn) {
  {
    std::lock_guard lock(callMutex);
    if (IsAbandoned()) return;
    pendingCall = &fn;
    callError = nullptr;
  }
  bool posted = false;
  DWORD postError = ERROR_SUCCESS;
  for (int attempt = 0; attempt < kPostAttempts && !posted; ++attempt) {
    if (attempt > 0 && WaitForSingleObject(abandoned.get(), kPostRetryMs) != WAIT_TIMEOUT) break;
    // Under the lock that Abandon takes: once the owner has abandoned the run
    // it may be gone, and nothing is posted to it any more.
    std::lock_guard lock(callMutex);
    if (IsAbandoned()) break;
    posted = ownerQueue.Post([target = owner] { target->RunPendingCall(); }, &postError);
  }
  // Ends when the owner ran the call or stopped handling events; a failed
  // wait ends it too, as if abandoned, rather than leaving the worker stuck.
  HANDLE handles[] = {callDone.get(), abandoned.get()};
  if (posted) WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  std::exception_ptr error;
  bool gone = false;
  {
    std::lock_guard lock(callMutex);
    pendingCall = nullptr;  // an abandoned call is never run later
    error = std::exchange(callError, nullptr);
    gone = IsAbandoned();
  }
  if (error) std::rethrow_exception(error);
  // The event could not be handed over: the run treats it as a failed step.
  if (!posted && !gone) throw ENbError("The scan could not reach the window: " + SystemErrorText(postError));
}

void TThreadProcess::RunPendingCall() {
  const std::function<void(TThreadProcess&)>* call = nullptr;
  {
    std::lock_guard lock(shared_->callMutex);
    call = shared_->pendingCall;
  }
  if (!call) return;  // abandoned meanwhile
  std::exception_ptr error;
  try {
    (*call)(*this);
  } catch (...) {
    error = std::current_exception();  // handed back to the worker, which decides
  }
  {
    std::lock_guard lock(shared_->callMutex);
    shared_->callError = error;
  }
  SetEvent(shared_->callDone.get());
}
