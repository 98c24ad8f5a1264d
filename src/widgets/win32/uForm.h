#pragma once
// A top-level window with a fixed single border, centred on the screen, whose
// handlers (show, close, destroy, key preview) derived forms override.
#include "widgets/win32/uControl.h"

class TForm : public TControl {
public:
  // Client area size in pixels; the caption is the window text.
  TForm(const std::string& caption, int clientWidth, int clientHeight);
  ~TForm() override;

  // The window sees key presses before its controls (see TApplication).
  bool KeyPreview = false;
  // Called by the message loop for every key press meant for this window or a
  // control on it; true consumes the key.
  bool PreviewKeyDown(WORD key) { return FormKeyDown(key); }

  void Show();
  // Asks the form to close, as the system menu's Close does.
  void Close();
  bool Closed() const noexcept { return closed_; }

protected:
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual void FormShow() {}
  virtual void FormClose() {}
  virtual void FormDestroy() {}
  virtual bool FormKeyDown(WORD /*key*/) { return false; }

private:
  bool shown_ = false;
  bool closed_ = false;
};
