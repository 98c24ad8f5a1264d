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

[[noreturn]] void FailCreation(const char* call) {
  const DWORD error = GetLastError();
  throw ENbError(std::string("Cannot start the scan: ") + call + " failed. " + SystemErrorText(error));
}

void RegisterSyncWindowClass(WNDPROC proc) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kSyncWindowClass;
  if (RegisterClassExA(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) FailCreation("RegisterClassExA");
}

}  // namespace

TThreadProcess::TThreadProcess(const TScanCollectors& collectors, IScanRules& rules, TSkippedPlaces known)
    : run_(collectors, rules, bridge_, gate_, std::move(known)),
      callDone_(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
      abandoned_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  if (!callDone_ || !abandoned_) FailCreation("CreateEventA");
  RegisterSyncWindowClass(SyncWindowProc);
  // A message-only window of the creating thread: what is posted to it runs there.
  syncWindow_.reset(CreateWindowExA(0, kSyncWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleA(nullptr), nullptr));
  if (!syncWindow_) FailCreation("CreateWindowExA");
  SetWindowLongPtrA(syncWindow_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  thread_.reset(CreateThread(nullptr, 0, &TThreadProcess::ThreadMain, this, CREATE_SUSPENDED, nullptr));
  if (!thread_) FailCreation("CreateThread");
}

TThreadProcess::~TThreadProcess() {
  if (started_ && !Finished()) {
    Abandon();
    gate_.Terminate();
    gate_.Resume();
    WaitForSingleObject(thread_.get(), INFINITE);
  } else if (!started_ && thread_) {
    // Never started: let the suspended thread run to an immediate end.
    gate_.Terminate();
    Abandon();
    ResumeThread(thread_.get());
    WaitForSingleObject(thread_.get(), INFINITE);
  }
  // Posts still queued for the window find no object behind it and run nothing.
  SetWindowLongPtrA(syncWindow_.get(), GWLP_USERDATA, 0);
}

DWORD WINAPI TThreadProcess::ThreadMain(LPVOID self) {
  auto* process = static_cast<TThreadProcess*>(self);
  if (WaitForSingleObject(process->abandoned_.get(), 0) == WAIT_OBJECT_0 && process->gate_.Terminated()) {
    return 0;  // released before it was ever started
  }
  process->run_.Execute();
  return 0;
}

void TThreadProcess::Resume() {
  if (!started_) {
    if (ResumeThread(thread_.get()) == static_cast<DWORD>(-1)) FailCreation("ResumeThread");
    started_ = true;
    return;
  }
  gate_.Resume();
}

void TThreadProcess::Suspend() { gate_.Pause(); }

bool TThreadProcess::Suspended() const { return gate_.Paused(); }

void TThreadProcess::Terminate() { gate_.Terminate(); }

bool TThreadProcess::Terminated() const { return gate_.Terminated(); }

bool TThreadProcess::Finished() const {
  return started_ && WaitForSingleObject(thread_.get(), 0) == WAIT_OBJECT_0;
}

void TThreadProcess::WaitFor() {
  if (!started_) return;
  HANDLE thread = thread_.get();
  for (;;) {
    // MWMO_INPUTAVAILABLE: also wake for messages already in the queue that an
    // earlier pass saw but left (the loop below stops at a quit message), or
    // the worker's next event could wait there unseen for ever.
    const DWORD result = MsgWaitForMultipleObjectsEx(1, &thread, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // The thread has ended, or the wait itself failed: waiting on would spin.
    if (result != WAIT_OBJECT_0 + 1) return;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the outer loop
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

void TThreadProcess::Abandon() {
  std::lock_guard lock(callMutex_);
  pendingCall_ = nullptr;
  SetEvent(abandoned_.get());
}

void TThreadProcess::Synchronize(const std::function<void()>& fn) {
  {
    std::lock_guard lock(callMutex_);
    if (WaitForSingleObject(abandoned_.get(), 0) == WAIT_OBJECT_0) return;
    pendingCall_ = &fn;
    callError_ = nullptr;
  }
  bool posted = false;
  for (int attempt = 0; attempt < kPostAttempts && !posted; ++attempt) {
    if (attempt > 0 && WaitForSingleObject(abandoned_.get(), kPostRetryMs) != WAIT_TIMEOUT) break;
    posted = PostMessageA(syncWindow_.get(), kSyncMessage, 0, 0) != FALSE;
  }
  // Ends when the owner ran the call or stopped handling events; a failed
  // wait ends it too, as if abandoned, rather than leaving the worker stuck.
  HANDLE handles[] = {callDone_.get(), abandoned_.get()};
  if (posted) WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  std::exception_ptr error;
  {
    std::lock_guard lock(callMutex_);
    pendingCall_ = nullptr;  // an abandoned call is never run later
    error = std::exchange(callError_, nullptr);
  }
  if (error) std::rethrow_exception(error);
  // The event could not be handed over: the run treats it as a failed step.
  if (!posted) throw ENbError("The scan could not reach the window: " + SystemErrorText(GetLastError()));
}

void TThreadProcess::RunPendingCall() {
  const std::function<void()>* call = nullptr;
  {
    std::lock_guard lock(callMutex_);
    call = pendingCall_;
  }
  if (!call) return;  // abandoned meanwhile
  std::exception_ptr error;
  try {
    (*call)();
  } catch (...) {
    error = std::current_exception();  // handed back to the worker, which decides
  }
  {
    std::lock_guard lock(callMutex_);
    callError_ = error;
  }
  SetEvent(callDone_.get());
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

void TThreadProcess::TBridge::OnSectionProgress(const std::string& text, std::int32_t currentIndex,
                                                std::int32_t position) {
  if (owner.OnSectionProgress)
    owner.Synchronize([&] { owner.OnSectionProgress(owner, text, currentIndex, position); });
}

void TThreadProcess::TBridge::OnStatus(const std::string& text) {
  if (owner.OnStatus) owner.Synchronize([&] { owner.OnStatus(owner, text); });
}

void TThreadProcess::TBridge::OnProgress(const std::string& text, std::int32_t currentIndex, std::int32_t position) {
  if (owner.OnProgress) owner.Synchronize([&] { owner.OnProgress(owner, text, currentIndex, position); });
}

void TThreadProcess::TBridge::OnItemFound(TUnitInfo& item, std::int32_t position) {
  if (owner.OnItemFound) owner.Synchronize([&] { owner.OnItemFound(owner, item, position); });
}

void TThreadProcess::TBridge::OnFinish() {
  if (owner.OnFinish) owner.Synchronize([&] { owner.OnFinish(owner); });
}
