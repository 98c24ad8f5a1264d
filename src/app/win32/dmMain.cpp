#include "app/win32/dmMain.h"

#include <iterator>

TDataModuleMain* DataModuleMain = nullptr;

namespace {

constexpr int kImageSize = 16;
constexpr COLORREF kMaskColor = RGB(0xFF, 0x00, 0xFF);

struct TStatusImage {
  COLORREF fill;
  const char* mark;  // null: a drawn check mark (no symbol font is guaranteed to exist)
};
// In status order: Unknown, Threat, Secure, Suspicious.
constexpr TStatusImage kStatusImages[] = {{RGB(0x9A, 0x9A, 0x9A), "?"},
                                          {RGB(0xD9, 0x2B, 0x2B), "!"},
                                          {RGB(0x2E, 0xA0, 0x3C), nullptr},
                                          {RGB(0xF0, 0x9A, 0x1C), "?"}};

// Draws one round badge with a mark on the mask colour and adds it to the list.
void AddBadge(HIMAGELIST list, COLORREF fill, const char* mark) {
  TMemoryDC dc;
  TBitmapHandle bitmap;
  {
    TWindowDC screen = GetWindowDCOwner(nullptr);
    dc.reset(CreateCompatibleDC(screen.get().dc));
    bitmap.reset(CreateCompatibleBitmap(screen.get().dc, kImageSize, kImageSize));
  }
  {
    TSelectGuard selectBitmap(dc.get(), bitmap.get());
    RECT all{0, 0, kImageSize, kImageSize};
    SetDCBrushColor(dc.get(), kMaskColor);
    FillRect(dc.get(), &all, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    TBrushHandle brush(CreateSolidBrush(fill));
    TSelectGuard selectBrush(dc.get(), brush.get());
    TSelectGuard selectPen(dc.get(), GetStockObject(NULL_PEN));
    Ellipse(dc.get(), 0, 0, kImageSize + 1, kImageSize + 1);
    if (!mark) {
      TPenHandle pen(CreatePen(PS_SOLID, 2, RGB(0xFF, 0xFF, 0xFF)));
      TSelectGuard selectCheckPen(dc.get(), pen.get());
      POINT check[] = {{4, 8}, {7, 11}, {12, 5}};
      Polyline(dc.get(), check, 3);
    } else {
      TFontHandle font(CreateFontA(-12, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, "Tahoma"));
      TSelectGuard selectFont(dc.get(), font.get());
      SetBkMode(dc.get(), TRANSPARENT);
      SetTextColor(dc.get(), RGB(0xFF, 0xFF, 0xFF));
      DrawTextA(dc.get(), mark, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  ImageList_AddMasked(list, bitmap.get(), kMaskColor);
}

}  // namespace

TDataModuleMain::TDataModuleMain()
    : ilStatus_(ImageList_Create(kImageSize, kImageSize, ILC_COLOR32 | ILC_MASK, 4, 0)),
      ilActions_(ImageList_Create(kImageSize, kImageSize, ILC_COLOR32 | ILC_MASK, 8, 4)) {
  for (size_t i = 0; i < std::size(kStatusImages); ++i) {
    AddBadge(ilStatus_.get(), kStatusImages[i].fill, kStatusImages[i].mark);
  }
}
