/*
 * Paints a vertical gradient band and lets the controls placed on it paint the same gradient as
 * their own background, so they blend into it. TGradient::PaintBehind fills a given area with the
 * band's gradient, shifted by a child's offset inside the band and clipped to that area. The band
 * calls it with no offset. TGradientLabel and TGradientImage first work out their offset with
 * OffsetInParent, then draw their text or image-list picture on top. SetColors stores both colours
 * and repaints the band together with its children.
 */
#include "widgets/win32/uGradient.h"

namespace {

// TRIVERTEX takes 16-bit channels, so the 8-bit value moves into the high byte: 0xFF becomes
// 0xFF00 and 0x80 becomes 0x8000.
COLOR16 Channel(BYTE value) { return static_cast<COLOR16>(value << 8); }

TRIVERTEX Vertex(LONG x, LONG y, COLORREF color) {
  TRIVERTEX vertex{};
  vertex.x = x;
  vertex.y = y;
  vertex.Red = Channel(GetRValue(color));
  vertex.Green = Channel(GetGValue(color));
  vertex.Blue = Channel(GetBValue(color));
  return vertex;
}

// The child's top left corner in its parent's client coordinates.
POINT OffsetInParent(const TControl& child) {
  RECT r{};
  GetWindowRect(child.Handle(), &r);
  POINT corner{r.left, r.top};
  // GetWindowRect gives screen coordinates, so the corner is converted into the client coordinates
  // of the parent window, which is the band for a label or an image.
  ScreenToClient(GetParent(child.Handle()), &corner);
  return corner;
}

}  // namespace

TGradient::TGradient(TControl* parent) {
  CreateHandle(parent, nullptr, WS_VISIBLE | WS_CLIPSIBLINGS, 0, {});
  SetColors(RGB(0xFF, 0xFF, 0xFF), RGB(0xFF, 0xFF, 0xFF));
}

void TGradient::SetColors(COLORREF start, COLORREF end) {
  start_ = start;
  end_ = end;
  SetColor(start);
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TGradient::PaintBehind(HDC dc, const RECT& area, int childLeft, int childTop) const {
  const RECT band = PixelClientRect();
  // The band's rectangle is moved into the child's coordinates so the colours line up: a child at
  // (10, 20) in a band 100 pixels tall gets vertices at (-10, -20) and (right - 10, 80), and its
  // row 0 shows the colour of band row 20.
  TRIVERTEX vertices[] = {Vertex(band.left - childLeft, band.top - childTop, start_),
                          Vertex(band.right - childLeft, band.bottom - childTop, end_)};
  GRADIENT_RECT rect{0, 1};
  // The clip is saved and restored so it does not stay on dc for the text or picture the caller
  // draws next.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  // With GRADIENT_FILL_RECT_V the colour runs from the first vertex's colour at the top to the
  // second's at the bottom.
  GradientFill(dc, vertices, 2, &rect, 1, GRADIENT_FILL_RECT_V);
  RestoreDC(dc, saved);
}

void TGradient::Paint(HDC dc, const RECT& client) { PaintBehind(dc, client, 0, 0); }

TGradientLabel::TGradientLabel(TGradient* band, const std::string& caption) : band_(band) {
  CreateHandle(band, nullptr, WS_VISIBLE, 0, caption);
}

void TGradientLabel::Paint(HDC dc, const RECT& client) {
  const POINT at = OffsetInParent(*this);
  band_->PaintBehind(dc, client, at.x, at.y);
  PaintText(dc, client, format_);
}

TGradientImage::TGradientImage(TGradient* band) : band_(band) { CreateHandle(band, nullptr, WS_VISIBLE, 0, {}); }

void TGradientImage::SetImageIndex(int index) {
  index_ = index;
  Invalidate();
}

LRESULT TGradientImage::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      // All three button releases are consumed here, even when no handler is set; other messages
      // go on to TControl.
      if (OnMouseUp) OnMouseUp(message, wParam);
      return 0;
  }
  return TControl::WndProc(message, wParam, lParam);
}

void TGradientImage::Paint(HDC dc, const RECT& client) {
  const POINT at = OffsetInParent(*this);
  band_->PaintBehind(dc, client, at.x, at.y);
  // The image list is asked for on each paint at the current DPI; with no images or an index of
  // -1, only the background is drawn.
  HIMAGELIST images = images_ ? images_(Dpi()) : nullptr;
  if (images && index_ >= 0) ImageList_Draw(images, index_, dc, 0, 0, ILD_TRANSPARENT);
}
