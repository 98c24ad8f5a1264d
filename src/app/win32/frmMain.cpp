#include "app/win32/frmMain.h"

#include <shellapi.h>

#include "app/uTopMenu.h"
#include "app/uVendor.h"
#include "app/win32/uBanner.h"
#include "reports/uScanLog.h"
#include "reports/win32/uLogClock.h"
#include "settings/uSettings.h"
#include "update/win32/uAppInfo.h"
#include "util/win32/uProgram.h"
#include "util/win32/uWideText.h"
#include "app/win32/dmMain.h"
#include "widgets/win32/uApplication.h"
#include "widgets/win32/uDialogs.h"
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
  ShellExecuteW(nullptr, L"open", Utf8ToWide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Lives until the program ends, as the collectors do (see scanFactory_).
TScanFactory& ProcessScanFactory() {
  static TScanFactory factory;
  return factory;
}

}  // namespace

TFormMain::TFormMain()
    : TForm({}, kMainClientWidth, kMainClientHeight),
      OpenUrl(ShellOpen),
      Confirm([](const std::string& question) { return ConfirmBox(question); }),
      Clock(LocalLogClock),
      scanFactory_(ProcessScanFactory()) {
  FormMain = this;
  KeyPreview = true;
  CreateControls();
  FormCreate();
}

TFormMain::~TFormMain() {
  // The update page first: a download still running must not complete into
  // it while the scan's wait below handles messages.
  UpdatePage.reset();
  if (ScanPage) ScanPage->StopScanAndWait();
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
  // Repaint the banner so the icon of the page shown is highlighted; leaving
  // the Settings page stores its proxy fields.
  PageControl->OnChange = [this](TTabSheet* left) {
    if (left == tabSettings && SettingsPage) SettingsPage->tabSettingsHide();
    imgTopMenu->Invalidate();
  };

  const int bodyTop = kPageHeaderHeight;
  const int bodyHeight = pagesHeight - kPageHeaderHeight;

  ScanPage = std::make_unique<TScanPage>(*tabScan, *this, scanFactory_, bodyTop, pagesHeight);
  ScanPage->OpenUrl = [this](const std::string& url) {
    if (OpenUrl) OpenUrl(url);
  };
  ScanPage->Confirm = [this](const std::string& question) { return Confirm ? Confirm(question) : IDNO; };
  ScanPage->OnScanLog = [this](const TScanResult& result) { SaveScanLog(result); };

  UpdatePage = std::make_unique<TUpdatePage>(*tabUpdate, bodyTop, bodyHeight);
  UpdatePage->UpdatesFolder = [this] { return AppDir + "updates\\"; };
  UpdatePage->OpenUrl = [this](const std::string& url) {
    if (OpenUrl) OpenUrl(url);
  };
  UpdatePage->Confirm = [this](const std::string& question) { return Confirm ? Confirm(question) : IDNO; };

  HistoryPage = std::make_unique<THistoryPage>(*tabLogs, *this, bodyTop, pagesHeight);
  SettingsPage = std::make_unique<TSettingsPage>(*tabSettings, kPageHeaderHeight);

  WBInfo = std::make_unique<THtmlView>(tabAbout);
  WBInfo->SetBounds(0, bodyTop, kMainClientWidth, bodyHeight);

  pnlBottom = std::make_unique<TPanel>(this);
  pnlBottom->SetBounds(0, kMainClientHeight - kBottomStripHeight, kMainClientWidth, kBottomStripHeight);
  labBottom = std::make_unique<TLabel>(pnlBottom.get(), kBottomText);
  labBottom->SetBounds(0, 0, kMainClientWidth, kBottomStripHeight);
  labBottom->SetAlignment(DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

  tStartup.OnTimer = [this] { tStartupTimer(); };
  actExit.OnExecute = [this](TAction&) { Close(); };
  ActionList.Add(actExit);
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
  ScanPage->ApplyTheme(theme);
  HistoryPage->SetFont(theme.NormalFont);
  SettingsPage->SetFont(theme.NormalFont);
  labBottom->SetFont(theme.SmallFont);
  labBottom->SetTextColor(theme.StripText);
}

void TFormMain::FormCreate() {
  // The description panes of the scan and history pages start hidden: each page hides its own.
  SelectTheme("Athen");
  ApplyTheme();
  WBInfo->Navigate(kBlankPage);
  AppDir = ProgramDir();
  Settings().Load();
  PageControl->SetActivePageIndex(pgScan);
  LoadDatabases();
  UpdatePage->ShowDatabaseInfo();
  Settings().Load();
  FillSettingsPage();
  UpdatePage->ShowLastCheck();
  LoadHistory();
}

void TFormMain::FormShow() {
  UpdateCaption();
  ScanPage->ShowNoInfoComments();
  // The show handler runs while the window is being shown, before it is on
  // screen: the update's new-version question would come first, with no
  // window behind it. The steps run from the message loop, once it shows. A
  // refused post (a message queue full before the window has even shown) is
  // let go: the steps are then skipped, and the user starts either by hand.
  static_cast<void>(uiQueue_.Post([this] { RunStartupSteps(); }));
}

void TFormMain::RunStartupSteps() {
  if (Closed() || !UpdatePage) return;
  // The update's first steps (the version check, the list) are done before the
  // scan's timer is armed, so the check always comes before the scan.
  if (Settings().AutoUpdate) UpdatePage->actUpdate.Execute();
  if (Settings().ScanOnStartup && !Closed()) tStartup.SetEnabled(true);
}

void TFormMain::tStartupTimer() {
  // Disabled first: scan on start-up happens at most once per run.
  tStartup.SetEnabled(false);
  ScanPage->actStartScan.Execute();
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
  if (key == VK_F5) {
    ScanPage->actStartScan.Execute();
    return true;
  }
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
  SettingsPage->tabSettingsHide();
  // The timer first: the wait below handles messages, and the start-up scan
  // must not begin while the window closes.
  tStartup.SetEnabled(false);
  // Before the scan's wait, which handles messages: a request of the update
  // must not go on, nor hold the close, however long its server stalls.
  UpdatePage->CancelUpdate();
  ScanPage->StopScanAndWait();
}


void TFormMain::LoadDatabases() {
  // Bare names: the program's folder is the current directory (see InitializeProgram).
  // Files that did not load are told at the end of every scan.
  scanFactory_.LoadDatabases();
}

void TFormMain::FillSettingsPage() { SettingsPage->Fill(); }

void TFormMain::LoadHistory() { HistoryPage->LoadHistory(AppDir); }

std::string TFormMain::MakeLogFileName() const { return ::MakeLogFileName(Clock ? Clock() : LocalLogClock()); }

void TFormMain::SaveScanLog(const TScanResult& result) {
  // Swallowed on purpose: a log that cannot be built or written never disturbs
  // the finished scan on screen; the history is reloaded all the same.
  try {
    WriteScanLogFile(AppDir + kLogsFolder + "\\", MakeLogFileName(), ScanLogText(AppTitle(), result));
  } catch (const std::exception&) {
  }
  LoadHistory();
}
