#include "widgets/win32/uProgressBar.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "util/win32/uHandles.h"
#include "util/win32/uWideText.h"
#include "widgets/win32/uDpi.h"

namespace {

// The smallest text a caption is shrunk to, in pixels at the window's DPI
// scaled from 100 %: below this it is no longer read at a glance.
constexpr int kMinCaptionPixels = 8;

// The caption's size in a font: on one line, or broken into lines `width` wide.
RECT MeasureText(HDC dc, HFONT font, const std::wstring& text, int width, UINT format) {
  TSelectGuard selected(dc, font);
  RECT r{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
  return r;
}

}  // namespace

TProgressBar::TProgressBar(TControl* parent) {
  CreateHandle(parent, nullptr, WS_VISIBLE, WS_EX_STATICEDGE, {});
  SetColor(RGB(0xFF, 0xFF, 0xFF));
}

void TProgressBar::SetRange(int min, int max) {
  min_ = min;
  max_ = std::max(min, max);
  SetPosition(position_);
}

void TProgressBar::SetPosition(int position) {
  position_ = std::clamp(position, min_, max_);
  Invalidate();
}

TProgressBar::TCaptionLayout TProgressBar::CaptionLayout(HDC dc, const RECT& client) const {
  const std::wstring text = Utf8ToWide(Text());
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  HFONT font = Font() ? ScaledFont() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  constexpr UINT kOneLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  constexpr UINT kLines = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
  if (MeasureText(dc, font, text, 0, kOneLine).right <= width) return {font, client, kOneLine};
  // Wider than the bar (the bar narrows while buttons stand beside it): broken
  // into lines, in a smaller size of the same font where the lines would not
  // fit the bar's height, rather than losing its ends.
  LOGFONTW shape{};
  GetObjectW(font, sizeof shape, &shape);
  int pixels = std::abs(shape.lfHeight);
  const int smallest = std::min(pixels, Scale(kMinCaptionPixels));
  RECT lines = MeasureText(dc, font, text, width, kLines);
  while (lines.bottom - lines.top > height && pixels > smallest) {
    font = FontOfHeight(font, --pixels);
    lines = MeasureText(dc, font, text, width, kLines);
  }
  const int top = client.top + std::max(0, static_cast<int>(height - (lines.bottom - lines.top)) / 2);
  return {font, RECT{client.left, top, client.right, top + (lines.bottom - lines.top)}, kLines};
}

void TProgressBar::Paint(HDC dc, const RECT& client) {
  FillBackground(dc, client);
  RECT bar = client;
  const int span = max_ - min_;
  bar.right = span > 0 ? client.left + MulDiv(client.right - client.left, position_ - min_, span) : client.left;
  SetDCBrushColor(dc, RGB(0x5F, 0xA8, 0x4E));
  FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  const TCaptionLayout caption = CaptionLayout(dc, client);
  TSelectGuard font(dc, caption.font);
  SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, TextColor());
  RECT area = caption.area;
  const std::wstring text = Utf8ToWide(Text());
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, caption.format);
}
