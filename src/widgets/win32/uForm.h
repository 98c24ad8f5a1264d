#pragma once
// A top-level window with a fixed single border, centred on the screen, whose
// handlers (show, close, destroy, key preview) derived forms override.
#include "widgets/win32/uControl.h"

class TForm : public TControl {
public:
  // Client area size in design pixels, at the DPI of the monitor the window
  // starts on; the caption is the window text.
  TForm(const std::string& caption, int clientWidth, int clientHeight);
  ~TForm() override;

  // Sizes the window for a client area of that many design pixels, keeping its
  // centre where it was (centred on `around`, a screen rectangle, when given).
  void SetClientSize(int width, int height, const RECT* around = nullptr);
  // Takes a new DPI (the system's WM_DPICHANGED, or a test): the window keeps
  // its design size, centred on `around` (a screen rectangle: the one the system
  // suggests) or where it was, and every control is scaled again, fonts and
  // pictures too.
  void SetDpi(int dpi, const RECT* around = nullptr);

  // The window sees key presses before its controls (see TApplication).
  bool KeyPreview = false;
  // Called by the message loop for every key press meant for this window or a
  // control on it; true consumes the key.
  bool PreviewKeyDown(WORD key) { return FormKeyDown(key); }

  void Show();
  // Asks the form to close, as the system menu's Close does.
  void Close();
  bool Closed() const noexcept { return closed_; }

  // The window this form is owned by (may be null): it stays above it and goes with it.
  void SetOwnerWindow(HWND owner);
  HWND OwnerWindow() const noexcept { return owner_; }
  // Shows the form modally over its owner and handles messages until the form
  // closes, the owner closes or goes, or the application ends (a quit message
  // is left for the outer loop); a form ended from outside is closed too, so
  // its close handler runs. The owner is disabled meanwhile and enabled again
  // when this form closes or goes. Returns ModalResult.
  int ShowModal();
  // What ShowModal returns, however the form closes.
  int ModalResult = IDCANCEL;

protected:
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual void FormShow() {}
  virtual void FormClose() {}
  virtual void FormDestroy() {}
  virtual bool FormKeyDown(WORD /*key*/) { return false; }
  // After SetDpi has scaled every control: layouts that depend on more than
  // their bounds are made again here.
  virtual void FormDpiChanged() {}

private:
  // Gives the owner its input back; the one place a modal form does so.
  void EnableOwner();
  bool ModalEnded() const;

  bool shown_ = false;
  bool closed_ = false;
  HWND owner_ = nullptr;
  bool ownerDisabled_ = false;
};
