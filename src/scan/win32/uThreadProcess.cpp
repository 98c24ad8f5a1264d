#include "scan/win32/uThreadProcess.h"

#include "util/uErrors.h"
#include "util/win32/uCallbackGuard.h"
#include "util/win32/uSystemError.h"

namespace {

constexpr char kSyncWindowClass[] = "NettlebaneScanSync";
constexpr UINT kSyncMessage = WM_APP + 0x4E42;

// A post fails when the owner's message queue is full (the system caps it at
// ten thousand messages). The worker tries again a few times, the owner's
// loop draining meanwhile, before it gives up on that one event.
constexpr int kPostAttempts = 50;
constexpr DWORD kPostRetryMs = 20;

[[noreturn]] void FailCreation(const char* call, DWORD error) {
  throw ENbError(std::string("Cannot start the scan: ") + call + " failed. " + SystemErrorText(error));
}
[[noreturn]] void FailCreation(const char* call) { FailCreation(call, GetLastError()); }

void RegisterSyncWindowClass(WNDPROC proc) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kSyncWindowClass;
  if (RegisterClassExA(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) FailCreation("RegisterClassExA");
}

}  // namespace

struct TThreadProcess::TShared : IScanEvents {
  TShared(const TScanCollectors& collectors, IScanRules& rules, TSkippedPlaces known)
      : run(collectors, rules, *this, gate, std::move(known)) {}

  // The owner has stopped handling events (it may be gone); read under callMutex
  // before anything is posted to its window.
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
  HWND syncWindow = nullptr;  // the owner's; posted to only while not abandoned

  std::mutex callMutex;
  const std::function<void(TThreadProcess&)>* pendingCall = nullptr;
  std::exception_ptr callError;
};

TThreadProcess::TThreadProcess(const TScanCollectors& collectors, IScanRules& rules, TSkippedPlaces known,
                               const TThreadProcessCalls& calls)
    : shared_(std::make_shared<TShared>(collectors, rules, std::move(known))) {
  // On any failure below, what was made is released by its owner as the
  // constructor unwinds: no handle, window or thread is left behind.
  shared_->callDone.reset(calls.NewEvent(nullptr, FALSE, FALSE, nullptr));
  if (!shared_->callDone) FailCreation("CreateEventA");
  shared_->abandoned.reset(calls.NewEvent(nullptr, TRUE, FALSE, nullptr));
  if (!shared_->abandoned) FailCreation("CreateEventA");
  RegisterSyncWindowClass(SyncWindowProc);
  // A message-only window of the creating thread: what is posted to it runs there.
  syncWindow_.reset(calls.NewWindow(0, kSyncWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       GetModuleHandleA(nullptr), nullptr));
  if (!syncWindow_) FailCreation("CreateWindowExA");
  SetWindowLongPtrA(syncWindow_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  shared_->syncWindow = syncWindow_.get();
  // The worker's own reference to the shared state, released when its run routine returns.
  auto workerShare = std::make_unique<std::shared_ptr<TShared>>(shared_);
  thread_.reset(calls.NewThread(nullptr, 0, &TThreadProcess::ThreadMain, workerShare.get(), CREATE_SUSPENDED,
                                   nullptr));
  if (!thread_) FailCreation("CreateThread");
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
    // object or its window again (abandoned above, under the call lock).
  }
  // Posts still queued for the window find no object behind it and run nothing.
  SetWindowLongPtrA(syncWindow_.get(), GWLP_USERDATA, 0);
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
    if (ResumeThread(thread_.get()) == static_cast<DWORD>(-1)) FailCreation("ResumeThread");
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
    // its window may be destroyed, and nothing is posted to it any more.
    std::lock_guard lock(callMutex);
    if (IsAbandoned()) break;
    posted = PostMessageA(syncWindow, kSyncMessage, 0, 0) != FALSE;
    if (!posted) postError = GetLastError();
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

LRESULT CALLBACK TThreadProcess::SyncWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardCallback(LRESULT{0}, [&]() -> LRESULT {
    if (message != kSyncMessage) return DefWindowProcA(window, message, wParam, lParam);
    // The handler's own errors go back to the worker inside RunPendingCall.
    if (auto* process = reinterpret_cast<TThreadProcess*>(GetWindowLongPtrA(window, GWLP_USERDATA))) {
      process->RunPendingCall();
    }
    return 0;
  });
}
