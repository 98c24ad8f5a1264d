#include "widgets/win32/uProgressBar.h"

#include <algorithm>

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

void TProgressBar::Paint(HDC dc, const RECT& client) {
  FillBackground(dc, client);
  RECT bar = client;
  const int span = max_ - min_;
  bar.right = span > 0 ? client.left + MulDiv(client.right - client.left, position_ - min_, span) : client.left;
  SetDCBrushColor(dc, RGB(0x5F, 0xA8, 0x4E));
  FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  PaintText(dc, client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}
