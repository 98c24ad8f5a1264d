#include "widgets/win32/uDpi.h"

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
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

int SystemDpi() {
  TWindowDC screen = GetWindowDCOwner(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen.get().dc, LOGPIXELSX) : 0;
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
  static std::mutex guard;
  static std::map<std::pair<HFONT, int>, TFontHandle> fonts;
  const std::lock_guard<std::mutex> lock(guard);
  TFontHandle& scaled = fonts[{designFont, dpi}];
  if (!scaled) {
    LOGFONTW design{};
    if (!GetObjectW(designFont, sizeof design, &design)) return designFont;
    design.lfHeight = MulDiv(design.lfHeight, dpi, kDesignDpi);
    design.lfWidth = MulDiv(design.lfWidth, dpi, kDesignDpi);
    scaled.reset(CreateFontIndirectW(&design));
    if (!scaled) return designFont;
  }
  return scaled.get();
}
