// Every caption of the main window's controls and of the description window fits
// its control, in the font the control really has, at 96 and at 144 DPI: the
// toolkit's labels and buttons, the progress bar's fixed captions, the results
// list's column headers, in each state that shows another caption (a scan
// running, a scan that listed threats). Under Wine, with the real windows.
//
// 144 DPI is reached two ways: the window is told of it as the system tells a
// window moved to another monitor (WM_DPICHANGED), and the whole program runs
// in a prefix whose LogPixels is 144 (the CTest entry wintest_app_hidpi sets
// NB_TEST_DPI, and the window must then start at that DPI).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/win32/frmDescription.h"
#include "app/win32/uDescriptionDriver.h"
#include "support/uMainWindowTest.h"
#include "util/win32/uWideText.h"
#include "widgets/win32/uDpi.h"
#include "widgets/win32/uGradient.h"
#include "widgets/win32/uProgressBar.h"
#include "widgets/win32/uStdCtrls.h"

namespace {

// Room a push button keeps between its edge and its text on each side: border,
// focus rectangle and a pixel of air, at 100 %.
constexpr int kButtonTextMargin = 4;
// Room a list header keeps around its text on each side, at 100 %.
constexpr int kHeaderTextMargin = 6;

int TextWidth(HFONT font, const std::string& text, UINT prefix) {
  TWindowDC screen = GetWindowDCOwner(nullptr);
  const HDC dc = screen.get().dc;
  const HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  const std::wstring wide = Utf8ToWide(text);
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r, DT_CALCRECT | DT_SINGLELINE | prefix);
  SelectObject(dc, old);
  return r.right - r.left;
}

HFONT FontOf(HWND window) { return reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)); }

// What does not fit, one line each: "where: "caption" needs N pixels, has M".
class TCaptionCheck {
public:
  explicit TCaptionCheck(std::string where) : where_(std::move(where)) {}

  void Need(const std::string& what, const std::string& caption, int need, int have) {
    ++checked_;
    if (need > have)
      unfit_.push_back(where_ + ": " + what + " \"" + caption + "\" needs " + std::to_string(need) + " pixels, has " +
                       std::to_string(have));
  }
  // A system push button: its caption in the font it was given (the system's
  // own when none was), '&' marking the access key.
  void Button(const TButton& button, const std::string& caption) {
    const RECT client = button.PixelClientRect();
    const int margin = ScaleToDpi(kButtonTextMargin, button.Dpi());
    Need("button", caption, TextWidth(FontOf(button.Handle()), caption, 0) + 2 * margin, client.right);
  }
  // A control the toolkit paints: its text in its own font across its client area.
  void Painted(const TControl& control, const std::string& what, const std::string& caption) {
    const RECT client = control.PixelClientRect();
    Need(what, caption, TextWidth(control.ScaledFont(), caption, DT_NOPREFIX), client.right);
  }
  // The bar's caption as the bar draws it: on one line, or broken into lines
  // that together fit its height.
  void Bar(TProgressBar& bar, const std::string& caption) {
    bar.SetText(caption);
    TWindowDC screen = GetWindowDCOwner(nullptr);
    const HDC dc = screen.get().dc;
    const RECT client = bar.PixelClientRect();
    const TProgressBar::TCaptionLayout layout = bar.CaptionLayout(dc, client);
    const HGDIOBJ old = SelectObject(dc, layout.font);
    RECT need = layout.area;
    const std::wstring wide = Utf8ToWide(caption);
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &need, layout.format | DT_CALCRECT);
    SelectObject(dc, old);
    Need("progress caption (width)", caption, need.right - need.left, client.right);
    Need("progress caption (height)", caption, need.bottom - need.top, client.bottom);
  }
  void Columns(const TListView& list) {
    const HWND handle = list.ListHandle();
    const HWND header = ListView_GetHeader(handle);
    const int margin = ScaleToDpi(kHeaderTextMargin, list.Dpi());
    for (int column = 0; column < Header_GetItemCount(header); ++column) {
      wchar_t text[128] = {};
      HDITEMW item{};
      item.mask = HDI_TEXT;
      item.pszText = text;
      item.cchTextMax = 128;
      SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
      const std::string caption = WideToUtf8(text);
      Need("column", caption, TextWidth(FontOf(header), caption, DT_NOPREFIX) + 2 * margin,
           ListView_GetColumnWidth(handle, column));
    }
  }
  // Every button, toolkit label and check box below window, with the text it shows now.
  void Walk(HWND window) { EnumChildWindows(window, CheckChild, reinterpret_cast<LPARAM>(this)); }

  int Checked() const { return checked_; }
  const std::vector<std::string>& Unfit() const { return unfit_; }

private:
  static BOOL CALLBACK CheckChild(HWND child, LPARAM self) {
    auto& check = *reinterpret_cast<TCaptionCheck*>(self);
    const TControl* control = TControl::FromHandle(child);
    if (const auto* button = dynamic_cast<const TButton*>(control)) {
      if (IsWindowVisible(child)) check.Button(*button, button->Text());
    } else if (dynamic_cast<const TLabel*>(control) || dynamic_cast<const TGradientLabel*>(control)) {
      if (IsWindowVisible(child) && !control->Text().empty()) check.Painted(*control, "label", control->Text());
    } else if (const auto* box = dynamic_cast<const TCheckBox*>(control)) {
      const int mark = ScaleToDpi(13 + 2 * kButtonTextMargin, box->Dpi());
      check.Need("check box", box->Text(), TextWidth(FontOf(child), box->Text(), 0) + mark,
                 box->PixelClientRect().right);
    }
    return TRUE;
  }

  std::string where_;
  int checked_ = 0;
  std::vector<std::string> unfit_;
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class CaptionTest : public TMainWindowTest, public ::testing::WithParamInterface<int> {
protected:
  // The window at the DPI of this run: as it started, or told of another as
  // the system tells it (a move to a monitor of another scale), with the
  // window rectangle the system suggests.
  void AtDpi(TForm& form, int dpi) {
    if (form.Dpi() != dpi) {
      RECT suggested{};
      GetWindowRect(form.Handle(), &suggested);
      suggested.right = suggested.left + MulDiv(suggested.right - suggested.left, dpi, form.Dpi());
      suggested.bottom = suggested.top + MulDiv(suggested.bottom - suggested.top, dpi, form.Dpi());
      SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    }
    Application().ProcessMessages();
    ASSERT_EQ(form.Dpi(), dpi);
  }
};

TEST_P(CaptionTest, EveryCaptionOfTheScanPageAndTheDescriptionWindowFitsItsControl) {
  const int dpi = GetParam();
  AtDpi(*form_, dpi);
  TScanPage& page = Page();
  // The window keeps its design size at every scale.
  EXPECT_EQ(form_->PixelClientRect().right, ScaleToDpi(kMainClientWidth, dpi));
  EXPECT_EQ(form_->PixelClientRect().bottom, ScaleToDpi(kMainClientHeight, dpi));
  EXPECT_EQ(form_->ClientRect().right, kMainClientWidth);

  // After a scan that listed threats: Remove All Threats beside the start button,
  // the bar narrowed for it, showing its end caption.
  page.ScanDone = true;
  page.ThreatCount = 1;
  Application().Idle();
  ASSERT_TRUE(page.btnRemove->Visible());
  TCaptionCheck finished("scan page after a scan, " + std::to_string(dpi) + " DPI");
  finished.Walk(form_->Handle());
  finished.Columns(*page.lvMalware);
  TSkippedPlaces skipped(3);
  skipped[0].IsDatabase = true;
  for (const std::string& caption :
       {std::string(kInitialProgressCaption), TScanPage::ScanEndCaption({}), TScanPage::ScanEndCaption(skipped)})
    finished.Bar(*page.ProgressBarScan, caption);

  // While a scan runs: Pause (and Resume) beside Stop Scan.
  page.ScanDone = false;
  page.Scanning = true;
  Application().Idle();
  ASSERT_TRUE(page.btnPauseScan->Visible());
  TCaptionCheck scanning("scan page while scanning, " + std::to_string(dpi) + " DPI");
  scanning.Walk(form_->Handle());
  scanning.Button(*page.btnPauseScan, "&Resume");
  page.Scanning = false;
  page.ScanDone = true;
  page.ThreatCount = 0;
  Application().Idle();

  // The description window on a helper object, the longest kind caption.
  TUnitInfo item;
  item.Name = "Home Page Keeper";
  item.Kind = ukBHO;
  item.Status = usThreat;
  item.FileName = "C:\\windows\\system32\\hpkeeper.dll";
  item.Description = "Changes the browser's home page.";
  page.ThreadItemFound(&item);
  ASSERT_EQ(MalwareCollector().Count(), 1);
  TCaptionCheck description("description window, " + std::to_string(dpi) + " DPI");
  describe_test::TDescriptionDriver driver;
  driver.Then([&](TFormDescription& form) {
    AtDpi(form, dpi);
    description.Walk(form.Handle());
    for (int kind = ukBHO; kind <= ukService; ++kind)
      description.Painted(*form.lDesc, "kind caption", std::string(KindCaptionOf(static_cast<TUnitKind>(kind))));
    return true;
  });
  driver.ThenEscape();
  RealShowDescription(item);
  EXPECT_TRUE(driver.StepsDone());

  EXPECT_GT(finished.Checked(), 10);
  EXPECT_GT(description.Checked(), 6);
  EXPECT_TRUE(finished.Unfit().empty()) << Lines(finished.Unfit());
  EXPECT_TRUE(scanning.Unfit().empty()) << Lines(scanning.Unfit());
  EXPECT_TRUE(description.Unfit().empty()) << Lines(description.Unfit());
}

INSTANTIATE_TEST_SUITE_P(Dpi, CaptionTest, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

// The program declares itself aware of each monitor's DPI: started in a prefix
// whose LogPixels is 144, its windows start at 144 and are laid out for it, not
// left at their 100 % size with fonts that grew.
class DpiStartTest : public TMainWindowTest {};

TEST_F(DpiStartTest, WindowStartsAtTheSystemDpiAndScalesItsLayout) {
  const char* expected = std::getenv("NB_TEST_DPI");
  if (!expected) GTEST_SKIP() << "runs in the prefix set to another DPI (NB_TEST_DPI)";
  const int dpi = std::atoi(expected);
  EXPECT_EQ(SystemDpi(), dpi);
  EXPECT_EQ(form_->Dpi(), dpi);
  const RECT client = form_->PixelClientRect();
  EXPECT_EQ(client.right, ScaleToDpi(kMainClientWidth, dpi));
  EXPECT_EQ(client.bottom, ScaleToDpi(kMainClientHeight, dpi));
  EXPECT_EQ(form_->ClientRect().right, kMainClientWidth);
  RECT strip{};
  GetWindowRect(Page().btnStartScan->Handle(), &strip);
  EXPECT_EQ(strip.right - strip.left, ScaleToDpi(kStartButtonWidth, dpi));
}

}  // namespace
