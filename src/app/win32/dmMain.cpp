#include "app/win32/dmMain.h"

#include <iterator>

TDataModuleMain* DataModuleMain = nullptr;

namespace {

// The status pictures are drawn at 16 pixels for the results list and at 64 for
// the description window's header; the 16-pixel drawing is the design, larger
// sizes scale it.
constexpr int kImageSize = 16;
constexpr int kLargeImageSize = 64;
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

// Draws one round badge of size pixels with a mark on the mask colour and adds it to the list.
void AddBadge(HIMAGELIST list, int size, COLORREF fill, const char* mark) {
  const auto scaled = [size](int designPixels) { return designPixels * size / kImageSize; };
  TMemoryDC dc;
  TBitmapHandle bitmap;
  {
    TWindowDC screen = GetWindowDCOwner(nullptr);
    dc.reset(CreateCompatibleDC(screen.get().dc));
    bitmap.reset(CreateCompatibleBitmap(screen.get().dc, size, size));
  }
  {
    TSelectGuard selectBitmap(dc.get(), bitmap.get());
    RECT all{0, 0, size, size};
    SetDCBrushColor(dc.get(), kMaskColor);
    FillRect(dc.get(), &all, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    TBrushHandle brush(CreateSolidBrush(fill));
    TSelectGuard selectBrush(dc.get(), brush.get());
    TSelectGuard selectPen(dc.get(), GetStockObject(NULL_PEN));
    Ellipse(dc.get(), 0, 0, size + 1, size + 1);
    if (!mark) {
      TPenHandle pen(CreatePen(PS_SOLID, scaled(2), RGB(0xFF, 0xFF, 0xFF)));
      TSelectGuard selectCheckPen(dc.get(), pen.get());
      POINT check[] = {{scaled(4), scaled(8)}, {scaled(7), scaled(11)}, {scaled(12), scaled(5)}};
      Polyline(dc.get(), check, 3);
    } else {
      TFontHandle font(CreateFontA(-scaled(12), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH,
                                   "Tahoma"));
      TSelectGuard selectFont(dc.get(), font.get());
      SetBkMode(dc.get(), TRANSPARENT);
      SetTextColor(dc.get(), RGB(0xFF, 0xFF, 0xFF));
      DrawTextA(dc.get(), mark, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  ImageList_AddMasked(list, bitmap.get(), kMaskColor);
}

// One picture per status, in status order.
TImageListHandle MakeStatusImages(int size) {
  TImageListHandle list(ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 4, 0));
  for (const TStatusImage& image : kStatusImages) AddBadge(list.get(), size, image.fill, image.mark);
  return list;
}

}  // namespace

TDataModuleMain::TDataModuleMain()
    : ilActions_(ImageList_Create(kImageSize, kImageSize, ILC_COLOR32 | ILC_MASK, 8, 4)) {
  ilStatus();
  ilStatus64();
}

HIMAGELIST TDataModuleMain::ilStatus(int dpi) { return StatusImagesOfSize(ScaleToDpi(kImageSize, dpi)); }

HIMAGELIST TDataModuleMain::ilStatus64(int dpi) { return StatusImagesOfSize(ScaleToDpi(kLargeImageSize, dpi)); }

HIMAGELIST TDataModuleMain::StatusImagesOfSize(int pixels) {
  TImageListHandle& list = statusImages_[pixels];
  if (!list) list = MakeStatusImages(pixels);
  return list.get();
}
