/*
 * Turns a left-button drag on the bar into OnMoved calls: the mouse is captured at the press, and
 * each move reports its vertical distance from the grab point, unscaled.
 */
#include "widgets/win32/uSplitter.h"

TSplitter::TSplitter(TControl* parent) : TPanel(parent) { SetCursor(IDC_SIZENS); }

LRESULT TSplitter::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      dragging_ = true;
      grabY_ = static_cast<short>(HIWORD(lParam));
      SetCapture(Handle());
      return 0;
    case WM_MOUSEMOVE:
      if (dragging_) {
        const int dy = Unscale(static_cast<short>(HIWORD(lParam)) - grabY_);
        if (dy != 0 && OnMoved) OnMoved(dy);
      }
      return 0;
    case WM_LBUTTONUP:
    // Losing the capture to another window ends the drag too; only a release frees the capture.
    case WM_CAPTURECHANGED:
      if (dragging_) {
        dragging_ = false;
        if (message == WM_LBUTTONUP) ReleaseCapture();
      }
      return 0;
  }
  return TPanel::WndProc(message, wParam, lParam);
}
