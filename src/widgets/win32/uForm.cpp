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
  if (Application().MainForm() == this) Application().SetMainForm(nullptr);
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
