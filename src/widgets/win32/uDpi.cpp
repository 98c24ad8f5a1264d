/*
 * Answers DPI questions with user32's per-window functions where the system has them, each looked
 * up by name once, and falls back to the screen's DPI or the unscaled rectangle function
 * otherwise. Scaled fonts are made from design fonts on demand and cached for the life of the
 * process.
 */
#include "widgets/win32/uDpi.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "util/win32/uHandles.h"

namespace {

// Bound at first use: user32 of Windows 7 and 8 has neither.
using TGetDpiForWindow = UINT(WINAPI*)(HWND);
using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

template <typename F>
F User32Function(const char* name) {
  // GetProcAddress gives null where user32 lacks the function, and the callers test for that.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

int SystemDpi() {
  TWindowDC screen = GetWindowDCOwner(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen.get().dc, LOGPIXELSX) : 0;
  // Without a screen DC or a positive answer, the design DPI is assumed.
  return dpi > 0 ? dpi : kDesignDpi;
}

int WindowDpi(HWND window) {
  static const auto getDpiForWindow = User32Function<TGetDpiForWindow>("GetDpiForWindow");
  if (window && getDpiForWindow) {
    const UINT dpi = getDpiForWindow(window);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  return SystemDpi();
}

void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, int dpi) {
  static const auto adjustForDpi = User32Function<TAdjustWindowRectExForDpi>("AdjustWindowRectExForDpi");
  if (adjustForDpi && adjustForDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi))) return;
  AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

HFONT FontForDpi(HFONT designFont, int dpi) {
  if (!designFont || dpi == kDesignDpi) return designFont;
  LOGFONTW design{};
  if (!GetObjectW(designFont, sizeof design, &design)) return designFont;
  // A design height of -12 at 144 DPI gives MulDiv(-12, 144, 96) = -18, so an 18-pixel font is
  // asked for.
  return FontOfHeight(designFont, std::abs(MulDiv(design.lfHeight, dpi, kDesignDpi)));
}

HFONT FontOfHeight(HFONT font, int pixels) {
  if (!font || pixels <= 0) return font;
  static std::mutex guard;
  static std::map<std::pair<HFONT, int>, TFontHandle> fonts;
  const std::lock_guard<std::mutex> lock(guard);
  // operator[] inserts an empty handle on the first lookup of a font and height pair; it is filled
  // below.
  TFontHandle& sized = fonts[{font, pixels}];
  if (!sized) {
    LOGFONTW shape{};
    if (!GetObjectW(font, sizeof shape, &shape)) return font;
    // A font that already has that height is returned itself, and its cache entry stays empty.
    if (std::abs(shape.lfHeight) == pixels) return font;
    // The width keeps its proportion: width 6 at height 12 becomes 9 at height 18; a width of 0
    // stays 0.
    if (shape.lfHeight != 0) shape.lfWidth = MulDiv(shape.lfWidth, pixels, std::abs(shape.lfHeight));
    shape.lfHeight = -pixels;  // the character height, as the theme's fonts give it
    sized.reset(CreateFontIndirectW(&shape));
    if (!sized) return font;
  }
  return sized.get();
}
