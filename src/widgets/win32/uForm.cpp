#include "widgets/win32/uForm.h"

#include <vector>

#include "widgets/win32/uApplication.h"
#include "widgets/win32/uDpi.h"

namespace {
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// Collects every window below one, for SetDpi.
BOOL CALLBACK AddChild(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}
}  // namespace

TForm::TForm(const std::string& caption, int clientWidth, int clientHeight) {
  CreateHandle(nullptr, nullptr, kFormStyle, 0, caption);
  SetOwnDpi(WindowDpi(Handle()));
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SetClientSize(clientWidth, clientHeight, &screen);
}

void TForm::SetClientSize(int width, int height, const RECT* around) {
  const HWND window = Handle();
  RECT frame{0, 0, Scale(width), Scale(height)};
  AdjustWindowRectForDpi(frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)),
                         static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), Dpi());
  const int frameWidth = frame.right - frame.left;
  const int frameHeight = frame.bottom - frame.top;
  RECT centre{};
  if (around) {
    centre = *around;
  } else {
    GetWindowRect(window, &centre);
  }
  const int left = centre.left + (centre.right - centre.left - frameWidth) / 2;
  const int top = centre.top + (centre.bottom - centre.top - frameHeight) / 2;
  SetWindowPos(window, nullptr, left, top, frameWidth, frameHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  // The frame the system really draws can differ from the one computed (a
  // system that keeps the caption at its own DPI): the difference is made up.
  const RECT client = PixelClientRect();
  const int dw = Scale(width) - client.right, dh = Scale(height) - client.bottom;
  if (dw != 0 || dh != 0)
    SetWindowPos(window, nullptr, left - dw / 2, top - dh / 2, frameWidth + dw, frameHeight + dh,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetDpi(int dpi, const RECT* around) {
  if (dpi <= 0 || dpi == Dpi()) return;
  const RECT design = ClientRect();  // at the old DPI
  SetOwnDpi(dpi);
  // Children first, then the window's size: a layout run by the resize then
  // starts from controls that already have the new scale.
  std::vector<HWND> children;
  EnumChildWindows(Handle(), AddChild, reinterpret_cast<LPARAM>(&children));
  for (HWND child : children) {
    // A control may be gone by now: one's DpiChanged may have destroyed another.
    if (!IsWindow(child)) continue;
    if (TControl* control = FromHandle(child)) control->DpiChanged();
  }
  TControl::DpiChanged();
  SetClientSize(design.right, design.bottom, around);
  FormDpiChanged();
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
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
  // Message boxes shown meanwhile belong to this form (TApplication::DialogOwner).
  Application().PushModalForm(this);
  struct TModalScope {
    TForm* form;
    ~TModalScope() { Application().PopModalForm(form); }
  } scope{this};
  Show();
  SetForegroundWindow(Handle());
  while (!ModalEnded()) {
    // A quit message ends the application here and is posted again for the outer loop.
    Application().ProcessMessages();
    // A box that was owned by the owner itself enables it when it closes; the
    // owner takes no input while this form is up, whoever enabled it.
    if (ownerDisabled_ && !closed_ && IsWindow(owner_) && IsWindowEnabled(owner_)) EnableWindow(owner_, FALSE);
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
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale, or the scale was changed: the
      // window keeps its design size, centred where the system suggests.
      SetDpi(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    }
  }
  return TControl::WndProc(message, wParam, lParam);
}
