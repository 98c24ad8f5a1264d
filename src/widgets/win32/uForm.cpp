#include "widgets/win32/uForm.h"

#include "widgets/win32/uApplication.h"

namespace {
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
}

TForm::TForm(const std::string& caption, int clientWidth, int clientHeight) {
  CreateHandle(nullptr, nullptr, kFormStyle, 0, caption);
  RECT r{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&r, kFormStyle, FALSE, 0);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  SetWindowPos(Handle(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

TForm::~TForm() {
  EnableOwner();
  if (Application().MainForm() == this) Application().SetMainForm(nullptr);
}

void TForm::SetOwnerWindow(HWND owner) {
  owner_ = owner;
  SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

void TForm::EnableOwner() {
  if (!ownerDisabled_) return;
  ownerDisabled_ = false;
  EnableWindow(owner_, TRUE);
}

bool TForm::ModalEnded() const {
  if (closed_ || Application().Terminated()) return true;
  if (!owner_) return false;
  // The owner closed from outside (a close message from another program): a
  // modal form it disabled must not keep the program running without a window.
  if (!IsWindow(owner_)) return true;
  const auto* ownerForm = dynamic_cast<const TForm*>(TControl::FromHandle(owner_));
  return ownerForm && ownerForm->Closed();
}

int TForm::ShowModal() {
  if (owner_ && IsWindowEnabled(owner_)) {
    EnableWindow(owner_, FALSE);
    ownerDisabled_ = true;
  }
  Show();
  SetForegroundWindow(Handle());
  while (!ModalEnded()) {
    // A quit message ends the application here and is posted again for the outer loop.
    Application().ProcessMessages();
    if (!ModalEnded()) WaitMessage();
  }
  if (!closed_) Close();
  EnableOwner();
  return ModalResult;
}

void TForm::Show() {
  ShowWindow(Handle(), SW_SHOW);
  UpdateWindow(Handle());
}

void TForm::Close() { SendMessageA(Handle(), WM_CLOSE, 0, 0); }

LRESULT TForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SHOWWINDOW:
      if (wParam && !shown_) {
        shown_ = true;
        FormShow();
      }
      break;
    case WM_CLOSE:
      if (closed_) return 0;
      closed_ = true;
      FormClose();
      // Before this window hides, so that the owner gets the activation back.
      EnableOwner();
      ShowWindow(Handle(), SW_HIDE);
      // Closing the main form ends the application; the window itself goes with its owner object.
      if (Application().MainForm() == this) Application().Terminate();
      return 0;
    case WM_DESTROY:
      FormDestroy();
      break;
  }
  return TControl::WndProc(message, wParam, lParam);
}
