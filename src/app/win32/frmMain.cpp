#include "app/win32/frmMain.h"

#include <shellapi.h>

#include "app/uTopMenu.h"
#include "app/uVendor.h"
#include "app/win32/uBanner.h"
#include "db/uActiveXDB.h"
#include "db/uBHODB.h"
#include "db/uIEButtonDB.h"
#include "db/uServiceDB.h"
#include "db/uStartupDB.h"
#include "settings/uSettings.h"
#include "update/win32/uAppInfo.h"
#include "util/win32/uProgram.h"
#include "widgets/win32/uTheme.h"

TFormMain* FormMain = nullptr;

namespace {

struct TPageText {
  const char* caption;  // also the header title
  const char* subtitle;
};
// The blanks doubled in two subtitles are part of the texts.
constexpr TPageText kPages[] = {
    {"Computer Scan", "Nettlebane  gives you the option to increase the security of  your computer."},
    {"Trojan Signature Update", "Keeping the trojan signature database up to date  ensures maximum protection."},
    {"History Files", "Scan logs related to Nettlebane."},
    {"Settings", "Allows you to configure Nettlebane"},
    {"Help and Support", "Description, user manuals and help."},
};

constexpr char kBottomText[] =
    "Nettlebane scans browser add-ons, ActiveX controls, startup entries and services.";
constexpr char kBlankPage[] = "about:blank";

void ShellOpen(const std::string& address) {
  ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

TFormMain::TFormMain() : TForm({}, kMainClientWidth, kMainClientHeight), OpenUrl(ShellOpen) {
  FormMain = this;
  KeyPreview = true;
  CreateControls();
  FormCreate();
}

TFormMain::~TFormMain() {
  StopScanAndWait();
  tStartup.SetEnabled(false);
  if (FormMain == this) FormMain = nullptr;
}

void TFormMain::CreateControls() {
  SetColor(RGB(0xFF, 0xFF, 0xFF));

  imgTopMenu = std::make_unique<TPaintBox>(this);
  imgTopMenu->SetBounds(0, 0, kMainClientWidth, kBannerHeight);
  imgTopMenu->SetCursor(IDC_HAND);
  imgTopMenu->OnPaint = [this](HDC dc, const RECT& client) {
    const TAppInfo& info = AppInfo();
    PaintBanner(dc, client, info.ProductName + " " + info.ProductVersion, kVendorWebAddress,
                PageControl ? PageControl->ActivePageIndex() : -1);
  };
  imgTopMenu->OnMouseDown = [this](int x, int) { imgTopMenuMouseDown(x); };

  const int pagesHeight = kMainClientHeight - kBannerHeight - kBottomStripHeight;
  PageControl = std::make_unique<TPageControl>(this);
  PageControl->SetBounds(0, kBannerHeight, kMainClientWidth, pagesHeight);
  for (const TPageText& text : kPages) {
    TTabSheet& page = PageControl->AddPage(text.caption);
    THeader header;
    header.panel = std::make_unique<TPanel>(&page);
    header.panel->SetBounds(0, 0, kMainClientWidth, kPageHeaderHeight);
    header.title = std::make_unique<TLabel>(header.panel.get(), text.caption);
    header.title->SetBounds(14, 6, kMainClientWidth - 28, 22);
    header.subtitle = std::make_unique<TLabel>(header.panel.get(), text.subtitle);
    header.subtitle->SetBounds(14, 28, kMainClientWidth - 28, 16);
    headers_.push_back(std::move(header));
  }
  tabScan = &PageControl->Pages(pgScan);
  tabUpdate = &PageControl->Pages(pgUpdate);
  tabLogs = &PageControl->Pages(pgLogs);
  tabSettings = &PageControl->Pages(pgSettings);
  tabAbout = &PageControl->Pages(pgAbout);
  // Repaint the banner so the icon of the page shown is highlighted.
  PageControl->OnChange = [this](TTabSheet*) { imgTopMenu->Invalidate(); };

  const int bodyTop = kPageHeaderHeight;
  const int bodyHeight = pagesHeight - kPageHeaderHeight;

  pnlDescription = std::make_unique<TPanel>(tabScan);
  pnlDescription->SetBounds(0, bodyTop + bodyHeight / 2 + 3, kMainClientWidth, bodyHeight / 2 - 3);
  wbComments = std::make_unique<THtmlView>(pnlDescription.get());
  wbComments->SetBounds(0, 0, kMainClientWidth, bodyHeight / 2 - 3);
  Splitter1 = std::make_unique<TPanel>(tabScan);
  Splitter1->SetBounds(0, bodyTop + bodyHeight / 2, kMainClientWidth, 3);

  WB = std::make_unique<THtmlView>(tabUpdate);
  WB->SetBounds(0, bodyTop, kMainClientWidth, bodyHeight);

  pnlHistoryDesc = std::make_unique<TPanel>(tabLogs);
  pnlHistoryDesc->SetBounds(0, bodyTop + bodyHeight / 2 + 3, kMainClientWidth, bodyHeight / 2 - 3);
  Splitter2 = std::make_unique<TPanel>(tabLogs);
  Splitter2->SetBounds(0, bodyTop + bodyHeight / 2, kMainClientWidth, 3);

  WBInfo = std::make_unique<THtmlView>(tabAbout);
  WBInfo->SetBounds(0, bodyTop, kMainClientWidth, bodyHeight);

  pnlBottom = std::make_unique<TPanel>(this);
  pnlBottom->SetBounds(0, kMainClientHeight - kBottomStripHeight, kMainClientWidth, kBottomStripHeight);
  labBottom = std::make_unique<TLabel>(pnlBottom.get(), kBottomText);
  labBottom->SetBounds(0, 0, kMainClientWidth, kBottomStripHeight);
  labBottom->SetAlignment(DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

  tStartup.OnTimer = [this] { tStartupTimer(); };
  actStartScan.OnExecute = [this](TAction&) { StartScan(); };
  ActionList.Add(actStartScan);
  ActionList.Add(actUpdate);
}

void TFormMain::ApplyTheme() {
  const TTheme& theme = CurrentTheme();
  SetFont(theme.NormalFont);
  for (int i = 0; i < PageControl->PageCount(); ++i) {
    PageControl->Pages(i).SetColor(theme.Window);
    PageControl->Pages(i).SetFont(theme.NormalFont);
  }
  for (THeader& header : headers_) {
    header.panel->SetColor(theme.HeaderBack);
    header.title->SetFont(theme.HeaderTitleFont);
    header.title->SetTextColor(theme.HeaderTitle);
    header.subtitle->SetFont(theme.NormalFont);
    header.subtitle->SetTextColor(theme.HeaderSubtitle);
  }
  pnlBottom->SetColor(theme.StripBack);
  labBottom->SetFont(theme.SmallFont);
  labBottom->SetTextColor(theme.StripText);
}

void TFormMain::FormCreate() {
  pnlDescription->Hide();
  pnlHistoryDesc->Hide();
  Splitter2->Hide();
  Splitter1->Hide();
  SelectTheme("Athen");
  ApplyTheme();
  WB->Navigate(kBlankPage);
  WBInfo->Navigate(kBlankPage);
  AppDir = ProgramDir();
  UpdateFiles = std::make_unique<TStringList>();
  UpdateLog = std::make_unique<TStringList>();
  Settings().Load();
  PageControl->SetActivePageIndex(pgScan);
  ScanDone = true;
  SortColumn = -1;
  SortAscending = true;
  LoadDatabases();
  ShowDatabaseInfo();
  Settings().Load();
  FillSettingsPage();
  ShowLastCheck();
  LoadHistory();
}

void TFormMain::FormShow() {
  UpdateCaption();
  ShowNoInfoComments();
  if (Settings().AutoUpdate) actUpdate.Execute();
  if (Settings().ScanOnStartup) tStartup.SetEnabled(true);
}

void TFormMain::tStartupTimer() {
  // Disabled first: scan on start-up happens at most once per run.
  tStartup.SetEnabled(false);
  actStartScan.Execute();
}

void TFormMain::UpdateCaption() {
  const TAppInfo& info = AppInfo();
  TTabSheet* page = PageControl->ActivePage();
  SetText(info.ProductName + " " + info.ProductVersion + " - " + (page ? page->Caption() : std::string()));
}

void TFormMain::imgTopMenuMouseDown(int x) {
  TTopMenuHit hit = TopMenuHitAt(x);
  switch (hit.Kind) {
    case TTopMenuHit::TKind::Page:
      PageControl->SetActivePageIndex(hit.Page);
      break;
    case TTopMenuHit::TKind::WebSite:
      if (OpenUrl) OpenUrl(kVendorHomePage);
      break;
    case TTopMenuHit::TKind::None:
      break;
  }
  UpdateCaption();
}

bool TFormMain::FormKeyDown(WORD key) {
  if (key == VK_F1) {
    // The caption keeps naming the page that was shown before.
    PageControl->SetActivePageIndex(pgAbout);
    return true;
  }
  return false;
}

LRESULT TFormMain::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_QUERYENDSESSION) return 1;  // consent, at once
  return TForm::WndProc(message, wParam, lParam);
}

void TFormMain::FormClose() {
  StopScanAndWait();
  tStartup.SetEnabled(false);
}

void TFormMain::FormDestroy() {
  UpdateFiles.reset();
  UpdateLog.reset();
}

void TFormMain::StopScanAndWait() {
  if (!ScanThread) return;
  if (!ScanThread->Finished()) {
    // A stop while paused waits for the resume; the window still handles the
    // run's last events (its finish among them) while it waits.
    ScanThread->Terminate();
    ScanThread->Resume();
    ScanThread->WaitFor();
  }
  ScanThread.reset();
}

void TFormMain::LoadDatabases() {
  // Bare names: the program's folder is the current directory (see InitializeProgram).
  StartupDB.LoadFromFile("dbase.nb1");
  BHODB.LoadFromFile("dbase.nb2");
  ActiveXDB.LoadFromFile("dbase.nb3");
  ServiceDB.LoadFromFile("dbase.nb4");
  IEButtonDB.LoadFromFile("dbase.nb5");
}

void TFormMain::ShowDatabaseInfo() {}

void TFormMain::FillSettingsPage() {}

void TFormMain::ShowLastCheck() {}

void TFormMain::LoadHistory() {}

void TFormMain::ShowNoInfoComments() {}

void TFormMain::StartScan() {}
