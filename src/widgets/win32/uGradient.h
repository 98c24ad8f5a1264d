#pragma once
// A band filled with a vertical gradient (start colour at the top, end colour at
// the bottom), and the controls that sit on one: text and an image list picture
// whose background is the part of the gradient behind them.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <utility>
#include <string>

#include "widgets/win32/uControl.h"
#include "widgets/win32/uDpi.h"

class TGradient : public TControl {
public:
  explicit TGradient(TControl* parent);
  // Repaints the band and everything on it.
  void SetColors(COLORREF start, COLORREF end);
  COLORREF StartColor() const noexcept { return start_; }
  COLORREF EndColor() const noexcept { return end_; }
  // Fills area of dc, a child's client area whose top left corner lies at
  // (childLeft, childTop) of this band, with the band's gradient behind it.
  void PaintBehind(HDC dc, const RECT& area, int childLeft, int childTop) const;

protected:
  void Paint(HDC dc, const RECT& client) override;

private:
  COLORREF start_ = RGB(0xFF, 0xFF, 0xFF);
  COLORREF end_ = RGB(0xFF, 0xFF, 0xFF);
};

// Text on a gradient band.
class TGradientLabel : public TControl {
public:
  TGradientLabel(TGradient* band, const std::string& caption = {});
  void SetAlignment(UINT drawTextFormat) { format_ = drawTextFormat; }

protected:
  void Paint(HDC dc, const RECT& client) override;

private:
  TGradient* band_;
  UINT format_ = DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
};

// One picture of an image list on a gradient band, with a mouse-release event.
class TGradientImage : public TControl {
public:
  explicit TGradientImage(TGradient* band);
  // The pictures, drawn for the window's DPI.
  void SetImages(TImagesForDpi images) { images_ = std::move(images); }
  void SetImageIndex(int index);
  int ImageIndex() const noexcept { return index_; }
  // A mouse button released over the picture: the message (WM_LBUTTONUP,
  // WM_RBUTTONUP, WM_MBUTTONUP) and its key flags (MK_CONTROL, MK_SHIFT, ...).
  std::function<void(UINT message, WPARAM keyFlags)> OnMouseUp;

protected:
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC dc, const RECT& client) override;

private:
  TGradient* band_;
  TImagesForDpi images_;
  int index_ = -1;
};
