/*
 * Paints the main window's banner onto a device context: a vertical gradient over the client
 * rectangle, then, for each of the five zones in kZones, an optional highlight, an icon centred in
 * the zone and its caption below it, and finally a vertical rule with two right-aligned lines of
 * text at the right end. Each icon helper creates its own pens and brushes and selects them
 * through TSelectGuard objects in nested scopes. The helpers also set the text colour on the
 * shared device context.
 */
#include "app/win32/uBanner.h"

#include <cmath>

#include "util/win32/uHandles.h"
#include "util/win32/uWideText.h"
#include "widgets/win32/uTheme.h"

namespace {

// The icon spans rows 7 to 36, which leaves a 5-pixel gap above the caption band at rows 42 to 59.
constexpr int kIconSize = 30;
constexpr int kIconTop = 7;
constexpr int kCaptionTop = 42;
constexpr int kCaptionHeight = 18;

// left and right are both inclusive pixel columns, which is why the caption rectangle ends at
// right + 1.
struct TIconZone {
  int left, right;
  const char* caption;
};
// The same pixel zones that the mouse handler uses, so icons sit over what they select.
constexpr TIconZone kZones[] = {
    {1, 90, "Scan"}, {92, 185, "Update"}, {187, 281, "History"}, {283, 375, "Settings"}, {377, 463, "Help"}};
// Lies just past the last zone's right column (463); the rule is drawn here and the right-end text
// starts 6 pixels further on.
constexpr int kRightEndLeft = 465;

// GradientFill takes 16-bit channels, so each 8-bit channel is shifted into the high byte (0xFF
// becomes 0xFF00). GRADIENT_RECT{0, 1} pairs the top-left and bottom-right vertices.
void VerticalGradient(HDC dc, const RECT& r, COLORREF top, COLORREF bottom) {
  TRIVERTEX v[2] = {};
  v[0].x = r.left;
  v[0].y = r.top;
  v[0].Red = static_cast<COLOR16>(GetRValue(top) << 8);
  v[0].Green = static_cast<COLOR16>(GetGValue(top) << 8);
  v[0].Blue = static_cast<COLOR16>(GetBValue(top) << 8);
  v[1].x = r.right;
  v[1].y = r.bottom;
  v[1].Red = static_cast<COLOR16>(GetRValue(bottom) << 8);
  v[1].Green = static_cast<COLOR16>(GetGValue(bottom) << 8);
  v[1].Blue = static_cast<COLOR16>(GetBValue(bottom) << 8);
  GRADIENT_RECT g{0, 1};
  GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
}

// Each icon is drawn in a kIconSize square whose top-left corner is (x, y).
void DrawScanIcon(HDC dc, int x, int y, COLORREF ink, COLORREF accent) {
  // Each handle is declared before the guard that selects it, so the guard is destroyed first and
  // the object is deselected before its handle goes.
  TPenHandle handle(CreatePen(PS_SOLID, 5, accent));
  {
    TSelectGuard pen(dc, handle.get());
    // The thick line is drawn first, so the ring drawn after it covers the line's inner end.
    MoveToEx(dc, x + 18, y + 18, nullptr);
    LineTo(dc, x + 27, y + 27);
  }
  TPenHandle ring(CreatePen(PS_SOLID, 3, ink));
  TSelectGuard pen(dc, ring.get());
  // With NULL_BRUSH the ellipse stays hollow and the line's end shows through its inside.
  TSelectGuard brush(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, x + 2, y + 2, x + 21, y + 21);
}

void DrawUpdateIcon(HDC dc, int x, int y, COLORREF ink, COLORREF accent) {
  TPenHandle ring(CreatePen(PS_SOLID, 2, ink));
  TSelectGuard pen(dc, ring.get());
  TSelectGuard brush(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, x + 1, y + 1, x + 29, y + 29);
  // The narrower ellipse (12 pixels wide, full height) sits inside the first, centred on the same
  // vertical axis.
  Ellipse(dc, x + 9, y + 1, x + 21, y + 29);
  MoveToEx(dc, x + 2, y + 15, nullptr);
  LineTo(dc, x + 28, y + 15);
  TBrushHandle fill(CreateSolidBrush(accent));
  TPenHandle edge(CreatePen(PS_SOLID, 1, accent));
  TSelectGuard arrowBrush(dc, fill.get());
  TSelectGuard arrowPen(dc, edge.get());
  POINT arrow[] = {{x + 18, y + 10}, {x + 26, y + 10}, {x + 26, y + 20}, {x + 30, y + 20},
                   {x + 22, y + 29}, {x + 14, y + 20}, {x + 18, y + 20}};
  Polygon(dc, arrow, 7);
}

void DrawHistoryIcon(HDC dc, int x, int y, COLORREF ink, COLORREF accent) {
  TBrushHandle paper(CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF)));
  TPenHandle edge(CreatePen(PS_SOLID, 1, ink));
  {
    TSelectGuard brush(dc, paper.get());
    TSelectGuard pen(dc, edge.get());
    Rectangle(dc, x + 4, y + 1, x + 24, y + 28);
  }
  TPenHandle lines(CreatePen(PS_SOLID, 1, RGB(0x70, 0x70, 0x70)));
  {
    TSelectGuard pen(dc, lines.get());
    for (int row = 0; row < 5; ++row) {
      MoveToEx(dc, x + 8, y + 6 + row * 4, nullptr);
      LineTo(dc, x + 20, y + 6 + row * 4);
    }
  }
  TBrushHandle face(CreateSolidBrush(accent));
  TPenHandle hands(CreatePen(PS_SOLID, 2, RGB(0x20, 0x20, 0x20)));
  TSelectGuard brush(dc, face.get());
  TSelectGuard pen(dc, hands.get());
  // The filled disc overlaps the page's lower-right corner and reaches the square's edge at x +
  // 30.
  Ellipse(dc, x + 14, y + 14, x + 30, y + 30);
  MoveToEx(dc, x + 22, y + 22, nullptr);
  LineTo(dc, x + 22, y + 17);
  MoveToEx(dc, x + 22, y + 22, nullptr);
  LineTo(dc, x + 26, y + 22);
}

void DrawSettingsIcon(HDC dc, int x, int y, COLORREF ink, COLORREF accent) {
  const int cx = x + 15, cy = y + 15;
  TPenHandle teeth(CreatePen(PS_SOLID, 5, ink));
  {
    TSelectGuard pen(dc, teeth.get());
    for (int i = 0; i < 8; ++i) {
      // Eight spokes 45 degrees apart. For example, i = 1 gives 13 × 0.7071 = 9.19, which rounds
      // to 9, so the spoke ends at (cx + 9, cy + 9).
      const double angle = i * 3.14159265358979 / 4;
      MoveToEx(dc, cx, cy, nullptr);
      LineTo(dc, cx + static_cast<int>(std::lround(13 * std::cos(angle))),
             cy + static_cast<int>(std::lround(13 * std::sin(angle))));
    }
  }
  TBrushHandle body(CreateSolidBrush(ink));
  TBrushHandle hub(CreateSolidBrush(accent));
  // With NULL_PEN the body and hub have no outline. The body disc of radius about 10 covers the
  // spokes' inner parts, so only about 3 pixels of each spoke show as a tooth.
  TSelectGuard pen(dc, GetStockObject(NULL_PEN));
  {
    TSelectGuard brush(dc, body.get());
    Ellipse(dc, cx - 10, cy - 10, cx + 11, cy + 11);
  }
  TSelectGuard brush(dc, hub.get());
  Ellipse(dc, cx - 4, cy - 4, cx + 5, cy + 5);
}

void DrawHelpIcon(HDC dc, int x, int y, COLORREF ink, COLORREF accent, HFONT font) {
  TBrushHandle fill(CreateSolidBrush(accent));
  TPenHandle edge(CreatePen(PS_SOLID, 2, ink));
  {
    TSelectGuard brush(dc, fill.get());
    TSelectGuard pen(dc, edge.get());
    Ellipse(dc, x + 1, y + 1, x + 29, y + 29);
  }
  TSelectGuard selected(dc, font);
  SetTextColor(dc, RGB(0x0B, 0x33, 0x6E));
  RECT r{x, y + 1, x + 30, y + 30};
  DrawTextA(dc, "?", 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// DT_SINGLELINE is always added because DT_VCENTER acts only on single lines, and DT_NOPREFIX
// makes '&' print as itself.
void DrawText(HDC dc, const std::string& text, RECT r, HFONT font, COLORREF color, UINT format) {
  TSelectGuard selected(dc, font);
  SetTextColor(dc, color);
  const std::wstring wide = Utf8ToWide(text);
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r, format | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

void PaintBanner(HDC dc, const RECT& client, const std::string& productLine, const std::string& webAddress,
                 int activePage) {
  const TTheme& theme = CurrentTheme();
  VerticalGradient(dc, client, theme.BannerTop, theme.BannerBottom);
  SetBkMode(dc, TRANSPARENT);

  // A value of activePage outside 0 to 4, such as -1, matches no i, so no zone is highlighted.
  for (int i = 0; i < 5; ++i) {
    const TIconZone& zone = kZones[i];
    if (i == activePage) {
      TBrushHandle glow(CreateSolidBrush(RGB(0x4A, 0x8C, 0xD8)));
      TSelectGuard brush(dc, glow.get());
      TSelectGuard pen(dc, GetStockObject(NULL_PEN));
      // The highlight is inset 4 pixels on the left and 3 pixels on the other sides, with corners
      // rounded by 10.
      RoundRect(dc, zone.left + 4, 3, zone.right - 3, client.bottom - 3, 10, 10);
    }
    // For zone {1, 90}: (1 + 90 + 1) / 2 = 46, and 46 − 15 = 31, so the icon spans columns 31 to
    // 60.
    const int x = (zone.left + zone.right + 1) / 2 - kIconSize / 2;
    switch (i) {
      case 0: DrawScanIcon(dc, x, kIconTop, theme.BannerText, theme.BannerAccent); break;
      case 1: DrawUpdateIcon(dc, x, kIconTop, theme.BannerText, theme.BannerAccent); break;
      case 2: DrawHistoryIcon(dc, x, kIconTop, theme.BannerText, theme.BannerAccent); break;
      case 3: DrawSettingsIcon(dc, x, kIconTop, theme.BannerText, theme.BannerAccent); break;
      case 4: DrawHelpIcon(dc, x, kIconTop, theme.BannerText, theme.BannerAccent, theme.BannerTitleFont); break;
    }
    // RECT's right edge is exclusive, so right + 1 makes the caption's last column the zone's
    // inclusive right column.
    DrawText(dc, zone.caption, RECT{zone.left, kCaptionTop, zone.right + 1, kCaptionTop + kCaptionHeight},
             theme.BannerCaptionFont, theme.BannerText, DT_CENTER | DT_VCENTER);
  }

  // A thin rule sets the product line apart from the icons.
  TPenHandle rule(CreatePen(PS_SOLID, 1, RGB(0x6F, 0x9F, 0xD8)));
  {
    TSelectGuard pen(dc, rule.get());
    MoveToEx(dc, kRightEndLeft, 10, nullptr);
    LineTo(dc, kRightEndLeft, client.bottom - 10);
  }
  // The product line takes rows 8 to 35 in the title font, and the web address below it takes rows
  // 38 to 57. Both end 10 pixels short of the client's right edge.
  RECT right{kRightEndLeft + 6, 8, client.right - 10, 36};
  DrawText(dc, productLine, right, theme.BannerTitleFont, theme.BannerText, DT_RIGHT | DT_VCENTER);
  right = RECT{kRightEndLeft + 6, 38, client.right - 10, 58};
  DrawText(dc, webAddress, right, theme.BannerCaptionFont, theme.BannerAccent, DT_RIGHT | DT_VCENTER);
}
