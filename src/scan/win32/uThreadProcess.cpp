#include "scan/win32/uThreadProcess.h"

namespace {

constexpr char kSyncWindowClass[] = "NettlebaneScanSync";
constexpr UINT kSyncMessage = WM_APP + 0x4E42;

}  // namespace

TThreadProcess::TThreadProcess(const TScanCollectors& collectors, IScanRules& rules)
    : run_(collectors, rules, bridge_, gate_),
      callDone_(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
      abandoned_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  static const bool registered = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = SyncWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kSyncWindowClass;
    return RegisterClassExA(&wc) != 0;
  }();
  (void)registered;
  // A message-only window of the creating thread: what is posted to it runs there.
  syncWindow_ = CreateWindowExA(0, kSyncWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  SetWindowLongPtrA(syncWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  thread_.reset(CreateThread(nullptr, 0, &TThreadProcess::ThreadMain, this, CREATE_SUSPENDED, nullptr));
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
  SetWindowLongPtrA(syncWindow_, GWLP_USERDATA, 0);
  DestroyWindow(syncWindow_);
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
    started_ = true;
    ResumeThread(thread_.get());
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
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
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
  PostMessageA(syncWindow_, kSyncMessage, 0, 0);
  HANDLE handles[] = {callDone_.get(), abandoned_.get()};
  WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  std::exception_ptr error;
  {
    std::lock_guard lock(callMutex_);
    pendingCall_ = nullptr;  // an abandoned call is never run later
    error = std::exchange(callError_, nullptr);
  }
  if (error) std::rethrow_exception(error);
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
  if (message == kSyncMessage) {
    if (auto* process = reinterpret_cast<TThreadProcess*>(GetWindowLongPtrA(window, GWLP_USERDATA))) {
      process->RunPendingCall();
    }
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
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
