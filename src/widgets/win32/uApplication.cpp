/*
 * Holds the application object that Application() returns and runs its message loop. Run takes
 * messages with PeekMessageW, offers key presses to the top-level form's key preview, then
 * translates and dispatches the rest; whenever the queue is empty it runs the idle pass once and
 * waits for new input. Terminate and WM_QUIT both set terminated_, which ends Run and the nested
 * loops. The stack of modal forms decides which window owns message boxes, and the registered
 * action lists are refreshed on each idle pass.
 */
#include "widgets/win32/uApplication.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include "util/win32/uCallbackGuard.h"
#include "util/win32/uWideText.h"
#include "widgets/win32/uActions.h"
#include "widgets/win32/uForm.h"

// A function-local static: made at the first call, and the same object after that.
TApplication& Application() {
  static TApplication application;
  return application;
}

TApplication::TApplication() {
  // Errors caught at the system's entry points reach the standard error box.
  SetCallbackErrorHandler([this](const std::string& message) { ShowException(message); });
}

void TApplication::Initialize() {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_LINK_CLASS};
  InitCommonControlsEx(&icc);
}

void TApplication::Run() {
  if (mainForm_) mainForm_->Show();
  while (!terminated_) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!HandleMessage(msg)) break;
    } else {
      // Idle runs once each time the queue empties, not once per message; WaitMessage then blocks
      // until input arrives.
      Idle();
      WaitMessage();
    }
  }
}

void TApplication::Terminate() {
  // Posts the quit only on the first call, so repeated calls leave a single WM_QUIT in the queue.
  if (!terminated_) PostQuitMessage(0);
  terminated_ = true;
}

bool TApplication::HandleMessage(MSG& msg) {
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return false;
  }
  if (!PreviewKey(msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

// A form with key preview sees key presses before the focused control does;
// a key it consumes never reaches the control.
bool TApplication::PreviewKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  HWND top = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  auto* form = dynamic_cast<TForm*>(TControl::FromHandle(top));
  if (!form || !form->KeyPreview) return false;
  return form->PreviewKeyDown(static_cast<WORD>(msg.wParam));
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!HandleMessage(msg)) {
      PostQuitMessage(0);  // leave the quit for the outer loop
      return;
    }
  }
  Idle();
}

bool TApplication::ProcessMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!done()) {
    ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    // Waits at most 50 ms, so done is checked again even when no message comes: a 120 ms timeout
    // waits 50, 50 and then 20 ms.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 50)),
                              QS_ALLINPUT);
    ProcessMessages();
  }
  return true;
}

HWND TApplication::DialogOwner() const {
  if (!modalForms_.empty()) return modalForms_.back()->Handle();
  return mainForm_ ? mainForm_->Handle() : nullptr;
}

void TApplication::PopModalForm(TForm* form) {
  // Searched from the back, so when a form appears twice only its innermost entry is removed.
  const auto found = std::find(modalForms_.rbegin(), modalForms_.rend(), form);
  // std::next(found).base() is the forward iterator to the same element that found points at.
  if (found != modalForms_.rend()) modalForms_.erase(std::next(found).base());
}

void TApplication::RegisterActionList(TActionList* list) { actionLists_.push_back(list); }

void TApplication::UnregisterActionList(TActionList* list) {
  // The erase-remove pair removes every entry equal to list, not only the first.
  actionLists_.erase(std::remove(actionLists_.begin(), actionLists_.end(), list), actionLists_.end());
}

void TApplication::Idle() {
  // Copy: an Update handler may close a form and so unregister its list.
  std::vector<TActionList*> lists = actionLists_;
  for (TActionList* list : lists) list->UpdateActions();
}

void TApplication::ShowException(const std::string& message) {
  if (OnException) {
    OnException(message);
    return;
  }
  MessageBoxW(DialogOwner(), Utf8ToWide(message).c_str(), Utf8ToWide(Title).c_str(), MB_OK | MB_ICONERROR);
}
