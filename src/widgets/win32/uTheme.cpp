/*
 * Builds the one theme on first use and tracks which theme is current; SelectTheme switches only
 * for a known name, and CurrentTheme falls back to Athen while none is selected.
 */
#include "widgets/win32/uTheme.h"

#include "util/win32/uHandles.h"

namespace {

// A negative height asks for that character height in pixels rather than the cell height; owner
// keeps the created font, and the returned handle only borrows it.
HFONT MakeFont(TFontHandle& owner, int pixelHeight, int weight, const char* face) {
  owner.reset(CreateFontA(-pixelHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                          DEFAULT_PITCH | FF_SWISS, face));
  return owner.get();
}

// The handles live here beside the theme so its HFONT members stay valid as long as the theme
// does.
struct TAthen {
  TFontHandle normal, small, headerTitle, bannerCaption, bannerTitle;
  TTheme theme;

  TAthen() {
    theme.Name = "Athen";
    theme.Window = RGB(0xFF, 0xFF, 0xFF);
    theme.HeaderBack = RGB(0xFF, 0xFF, 0xBF);
    theme.HeaderTitle = RGB(0x00, 0x67, 0xCE);
    theme.HeaderSubtitle = RGB(0x00, 0x00, 0x00);
    theme.StripText = RGB(0x80, 0x80, 0x80);
    theme.StripBack = RGB(0xF4, 0xF4, 0xF4);
    theme.BannerTop = RGB(0x2B, 0x6C, 0xB8);
    theme.BannerBottom = RGB(0x0B, 0x33, 0x6E);
    theme.BannerText = RGB(0xFF, 0xFF, 0xFF);
    theme.BannerAccent = RGB(0xFF, 0xD8, 0x4A);
    theme.NormalFont = MakeFont(normal, 11, FW_NORMAL, "Tahoma");
    theme.SmallFont = MakeFont(small, 10, FW_NORMAL, "Tahoma");
    theme.HeaderTitleFont = MakeFont(headerTitle, 17, FW_BOLD, "Tahoma");
    theme.BannerCaptionFont = MakeFont(bannerCaption, 11, FW_BOLD, "Tahoma");
    theme.BannerTitleFont = MakeFont(bannerTitle, 18, FW_BOLD, "Tahoma");
  }
};

const TTheme* current = nullptr;

const TTheme& Athen() {
  // Built once, on the first call, from any thread of use; its fonts stay alive until the program
  // ends.
  static TAthen athen;
  return athen.theme;
}

}  // namespace

const TTheme& SelectTheme(const std::string& name) {
  if (name == "Athen") current = &Athen();
  return CurrentTheme();
}

// Until a known name is selected, current is null and the theme is Athen.
const TTheme& CurrentTheme() { return current ? *current : Athen(); }
