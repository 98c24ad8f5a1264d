#pragma once
// Dots per inch of the windows. The program declares itself aware of each
// monitor's DPI: the system neither stretches its windows as a bitmap nor
// changes their sizes, so the toolkit does. Window layouts, font heights and
// pictures are designed at kDesignDpi (100 % scaling) and multiplied by a
// window's DPI where they meet the system: bounds, fonts, image lists.
#include <windows.h>
#include <commctrl.h>

#include <functional>

inline constexpr int kDesignDpi = USER_DEFAULT_SCREEN_DPI;  // 96

// A design length at dpi, and back; exact at kDesignDpi.
inline int ScaleToDpi(int designPixels, int dpi) { return MulDiv(designPixels, dpi, kDesignDpi); }
inline int UnscaleFromDpi(int pixels, int dpi) { return MulDiv(pixels, kDesignDpi, dpi); }

// The DPI the system gives the process's windows by default (the primary
// monitor's, or the one set for the session).
int SystemDpi();
// A window's DPI: its monitor's on systems that scale each monitor
// (GetDpiForWindow, Windows 10 1607 and later), else the system's.
int WindowDpi(HWND window);
// Grows a client rectangle to the window rectangle of that style, with the
// caption and borders the system draws at dpi.
void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, int dpi);

// The pictures of an image list drawn for a DPI; the list stays its maker's.
using TImagesForDpi = std::function<HIMAGELIST(int dpi)>;

// The font of the same face and weight as a design font, its height scaled to
// dpi; at kDesignDpi the design font itself. Not to be freed.
HFONT FontForDpi(HFONT designFont, int dpi);
// The font of the same face and weight as `font`, `pixels` high (its width, if
// set, in proportion). Made once per font and height and kept for the
// process's life (there are a handful); `font` itself where it cannot be made.
// Not to be freed.
HFONT FontOfHeight(HFONT font, int pixels);
