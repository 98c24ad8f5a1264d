#pragma once
// The program's colour and font scheme. "Athen" is the only theme: white pages,
// pale yellow page headers with blue titles, Tahoma throughout.
#include <windows.h>

#include <string>

struct TTheme {
  std::string Name;
  COLORREF Window;          // page background
  COLORREF HeaderBack;      // page header panel
  COLORREF HeaderTitle;     // page header title text
  COLORREF HeaderSubtitle;  // page header subtitle text
  COLORREF StripText;       // small grey text of the bottom strip
  COLORREF StripBack;
  COLORREF BannerTop, BannerBottom, BannerText, BannerAccent;
  HFONT NormalFont;        // 8 pt Tahoma
  HFONT SmallFont;         // bottom strip
  HFONT HeaderTitleFont;   // bold, 17 pixels
  HFONT BannerCaptionFont;
  HFONT BannerTitleFont;
};

// Selects the named theme and returns it; an unknown name keeps the current one.
const TTheme& SelectTheme(const std::string& name);
const TTheme& CurrentTheme();
