#include "app/win32/frmMain.h"

#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>

#include "app/uTopMenu.h"
#include "app/uVendor.h"
#include "app/win32/frmQuarantine.h"
#include "app/win32/uBanner.h"
#include "describe/uCommentsHtml.h"
#include "describe/win32/frmDescription.h"
#include "inventory/win32/uActiveXCollector.h"
#include "inventory/win32/uBHOCollector.h"
#include "inventory/win32/uServiceCollector.h"
#include "inventory/win32/uStartupCollector.h"
#include "removal/uMalwareCollector.h"
#include "reports/uScanLog.h"
#include "settings/uSettings.h"
#include "update/win32/uAppInfo.h"
#include "util/uCommandLine.h"
#include "util/uUtils.h"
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

// Posted by the finish event: the finished thread is released outside it.
constexpr UINT kReleaseThreadMessage = WM_APP + 1;

constexpr char kItemsScannedPrefix[] = "Items Scanned: ";
constexpr char kUnknownVendor[] = "(unknown)";
constexpr char kConfirmRemoval[] = "Do you really want to delete \"%s\" from your system?";

struct TResultColumnDef {
  const char* caption;
  int width;
};
constexpr TResultColumnDef kResultColumns[] = {{"Name", 159}, {"Type", 50}, {"Vendor", 100}, {"Comments", 300}};

struct TRowColors {
  COLORREF back;
  COLORREF text;
};
// By status: Unknown, Threat, Secure, Suspicious.
constexpr TRowColors kRowColors[] = {
    {RGB(0xEE, 0xEE, 0xFF), RGB(0x00, 0x00, 0xFF)},
    {RGB(0xFF, 0xEE, 0xEE), RGB(0xFF, 0x00, 0x00)},
    {RGB(0xEE, 0xFF, 0xEE), RGB(0x00, 0x80, 0x00)},
    {RGB(0xFF, 0xFF, 0xEE), RGB(0x80, 0x80, 0x00)},
};

TLogClock LocalClock() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

// position x 100 / scale, rounded to the nearest integer; 0 for an empty scale.
int Percent(std::int64_t position, std::int64_t scale) {
  if (scale <= 0) return 0;
  return static_cast<int>(std::lround(static_cast<double>(position) * 100.0 / static_cast<double>(scale)));
}

}  // namespace

TFormMain::TFormMain()
    : TForm({}, kMainClientWidth, kMainClientHeight),
      OpenUrl(ShellOpen),
      Clock(LocalClock),
      ShowDescription([](TUnitInfo& item) { ::ShowDescription(item); }),
      OnThreatSound([this] { PlayThreatSound(); }),
      Confirm(ConfirmBox) {
  FormMain = this;
  KeyPreview = true;
  CreateControls();
  FormCreate();
}

TFormMain::~TFormMain() {
  // A download still running must not complete into a window that is gone.
  if (DataModuleMain) DataModuleMain->HttpCli().OnRequestDone = nullptr;
  tMergeAfterScan.SetEnabled(false);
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
  // Repaint the banner so the icon of the page shown is highlighted; leaving
  // the Settings page stores its proxy fields.
  PageControl->OnChange = [this](TTabSheet* left) {
    if (left == tabSettings && SettingsPage) SettingsPage->tabSettingsHide();
    imgTopMenu->Invalidate();
  };

  const int bodyTop = kPageHeaderHeight;
  const int bodyHeight = pagesHeight - kPageHeaderHeight;

  // Scan page: the progress strip, then the list area with the description pane.
  pnlProgress = std::make_unique<TPanel>(tabScan);
  pnlProgress->SetBounds(0, bodyTop, kMainClientWidth, kProgressStripHeight);
  ProgressBarScan = std::make_unique<TProgressBar>(pnlProgress.get());
  ProgressBarScan->SetBounds(kPageBorder, (kProgressStripHeight - kProgressBarHeight) / 2, kProgressBarWidth,
                             kProgressBarHeight);
  ProgressBarScan->SetRange(0, 100);
  ProgressBarScan->SetText(kInitialProgressCaption);
  btnStartScan = std::make_unique<TButton>(pnlProgress.get(), actStartScan.Caption());
  btnStartScan->SetBounds(kPageBorder * 2 + kProgressBarWidth, (kProgressStripHeight - kProgressBarHeight) / 2,
                          kStartButtonWidth, kProgressBarHeight);
  btnStartScan->SetAction(actStartScan);

  lvMalware = std::make_unique<TListView>(tabScan);
  for (const TResultColumnDef& column : kResultColumns) lvMalware->AddColumn(column.caption, column.width);
  if (DataModuleMain) lvMalware->SetImages(DataModuleMain->ilStatus());
  lvMalware->OnSelectItem = [this](int row, bool selected) { lvMalwareSelectItem(row, selected); };
  lvMalware->OnColumnClick = [this](int column) { lvMalwareColumnClick(column); };
  lvMalware->OnDblClick = [this] { actShowExecute(); };
  lvMalware->OnKeyPress = [this](char key) {
    if (key == '\r') actShowExecute();
  };
  lvMalware->OnItemColors = [](int, void* data, COLORREF& back, COLORREF& text) {
    const auto* item = static_cast<const TUnitInfo*>(data);
    return item && RowColors(item->Status, back, text);
  };
  lvMalware->OnContextPopup = [this](POINT at) { popList.Popup(Handle(), at); };
  Splitter1 = std::make_unique<TSplitter>(tabScan);
  Splitter1->OnMoved = [this](int dy) {
    descriptionHeight_ = std::clamp(descriptionHeight_ - dy, kSplitterHeight * 10, kMainClientHeight / 2);
    LayoutScanPage();
  };
  pnlDescription = std::make_unique<TPanel>(tabScan);
  wbComments = std::make_unique<THtmlView>(pnlDescription.get());
  wbComments->OnOpenLink = [this](const std::string& url) {
    if (OpenUrl) OpenUrl(url);
  };
  popList.AddAction(actShow, true);
  popList.AddSeparator();
  popList.AddAction(actRemoveCurent);
  popList.AddSeparator();
  popList.AddAction(actQuarantine);
  LayoutScanPage();

  CreateUpdatePage(bodyTop, bodyHeight);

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
  actStartScan.OnExecute = [this](TAction&) {
    if (ScanThread)
      StopScan();
    else
      StartScan();
  };
  actPauseScan.OnExecute = [this](TAction& action) {
    if (!ScanThread) return;
    if (ScanThread->Suspended())
      ScanThread->Resume();
    else
      ScanThread->Suspend();
    action.SetCaption(ScanThread->Suspended() ? "&Resume" : "&Pause");
  };
  actRemove.OnExecute = [this](TAction&) {
    MalwareCollector().RemoveAllThreats();
    StartScan();
  };
  actShow.OnExecute = [this](TAction&) { actShowExecute(); };
  actRemoveCurent.OnExecute = [this](TAction&) { actRemoveCurentExecute(); };
  actQuarantine.OnExecute = [this](TAction&) { ShowQuarantine(Handle()); };
  actExit.OnExecute = [this](TAction&) { Close(); };
  // The three scan-state actions are judged together, from one state.
  actStartScan.OnUpdate = [this](TAction&) { UpdateScanActions(); };
  actShow.OnUpdate = [this](TAction& action) { action.SetEnabled(lvMalware->Selected() >= 0); };
  actRemoveCurent.OnUpdate = [this](TAction& action) { action.SetEnabled(lvMalware->Selected() >= 0); };
  for (TAction* action : {&actStartScan, &actPauseScan, &actRemove, &actShow, &actRemoveCurent, &actQuarantine,
                          &actExit, &actUpdate})
    ActionList.Add(*action);
  UpdateScanActions();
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
  LOGFONTA bold{};
  GetObjectA(theme.NormalFont, sizeof bold, &bold);
  bold.lfWeight = FW_BOLD;
  progressFont_.reset(CreateFontIndirectA(&bold));
  ProgressBarScan->SetFont(progressFont_.get());
  lvMalware->SetFont(theme.NormalFont);
  HistoryPage->SetFont(theme.NormalFont);
  SettingsPage->SetFont(theme.NormalFont);
  pnlProgress->SetColor(theme.Window);
  labBottom->SetFont(theme.SmallFont);
  labBottom->SetTextColor(theme.StripText);
}

void TFormMain::FormCreate() {
  pnlDescription->Hide();
  HistoryPage->pnlHistoryDesc->Hide();
  HistoryPage->Splitter2->Hide();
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
  if (key == VK_F5) {
    actStartScan.Execute();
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
  if (message == kReleaseThreadMessage) {
    ReleaseFinishedThread();
    return 0;
  }
  return TForm::WndProc(message, wParam, lParam);
}

void TFormMain::FormClose() {
  SettingsPage->tabSettingsHide();
  // The timer first: the wait below handles messages, and the start-up scan
  // must not begin while the window closes.
  tStartup.SetEnabled(false);
  StopScanAndWait();
}

void TFormMain::FormDestroy() {
  UpdateFiles.reset();
  UpdateLog.reset();
}

void TFormMain::StopScanAndWait() {
  // This code holds the thread object until its wait has returned: the wait
  // handles the window's messages, and the run's finish event and the release
  // message it posts would otherwise free the object whose wait is running.
  std::unique_ptr<TThreadProcess> scan = std::move(ScanThread);
  if (scan && !scan->Finished()) {
    // A stop while paused waits for the resume; the window still handles the
    // run's last events (its finish among them) while it waits.
    scan->Terminate();
    scan->Resume();
    scan->WaitFor();
  }
  scan.reset();
  ReleaseFinishedThread();
}

void TFormMain::ReleaseFinishedThread() {
  // Taken out first, for the same reason: the wait handles messages, and one
  // of them may close the window and come back here.
  std::unique_ptr<TThreadProcess> finished = std::move(finishedThread_);
  if (finished) finished->WaitFor();  // returns at once: the finish event was the run's last act
}

void TFormMain::LoadDatabases() {
  // Bare names: the program's folder is the current directory (see InitializeProgram).
  // Files that did not load are told at the end of every scan.
  scanFactory_.LoadDatabases();
}

void TFormMain::FillSettingsPage() { SettingsPage->Fill(); }

void TFormMain::LoadHistory() { HistoryPage->LoadHistory(AppDir); }

void TFormMain::ShowNoInfoComments() { LoadHtmlIntoBrowser(*wbComments, MakeCommentsHtml("no info", "")); }

std::string TFormMain::MakeLogFileName() const { return ::MakeLogFileName(Clock ? Clock() : LocalClock()); }

std::vector<std::string> TFormMain::UnreadPlaces() const {
  std::vector<std::string> places;
  for (const TSkippedPlace& place : LastSkipped) places.push_back(SkippedPlaceText(place));
  return places;
}

void TFormMain::SaveScanLog() {
  // Swallowed on purpose: a log that cannot be built or written never disturbs
  // the finished scan on screen; the history is reloaded all the same.
  try {
    TScanLogHead head;
    head.AppTitle = "Nettlebane " + AppInfo().ProductVersion;
    head.BHOInfo = BHODB.InfoText();
    head.ActiveXInfo = ActiveXDB.InfoText();
    head.StartupInfo = StartupDB.InfoText();
    head.IEInfo = IEButtonDB.InfoText();
    head.ServiceInfo = ServiceDB.InfoText();
    head.ItemsScanned = ItemsScannedText;
    std::vector<TScanLogRow> rows;
    for (int row = 0; row < lvMalware->Count(); ++row) {
      const TUnitInfo* item = RowItem(row);
      if (!item) continue;
      // The row's texts from the record they were made from: the list control
      // hands back at most 1023 characters of a text, and descriptions run longer.
      TScanLogRow line = ScanLogRowOf(*item);
      line.StatusKind = std::string(UnitStatusNames[item->Status < 4 ? item->Status : 0]) + " " +
                        RowText(*item, rcType);
      line.Name = RowText(*item, rcName);
      line.Comments = RowText(*item, rcComments);
      rows.push_back(std::move(line));
    }
    WriteScanLogFile(AppDir + kLogsFolder + "\\", MakeLogFileName(),
                     JoinLogLines(ScanLogLines(head, rows, UnreadPlaces())));
  } catch (const std::exception&) {
  }
  LoadHistory();
}

void TFormMain::LayoutScanPage() {
  const int pagesHeight = kMainClientHeight - kBannerHeight - kBottomStripHeight;
  const int left = kPageBorder;
  const int width = kMainClientWidth - 2 * kPageBorder;
  const int top = kPageHeaderHeight + kProgressStripHeight + kPageBorder;
  const int bottom = pagesHeight - kPageBorder;
  int listBottom = bottom;
  if (pnlDescription->Visible()) {
    const int paneTop = bottom - descriptionHeight_;
    pnlDescription->SetBounds(left, paneTop, width, descriptionHeight_);
    wbComments->SetBounds(0, 0, width, descriptionHeight_);
    Splitter1->SetBounds(left, paneTop - kSplitterHeight, width, kSplitterHeight);
    listBottom = paneTop - kSplitterHeight;
  }
  lvMalware->SetBounds(left, top, width, listBottom - top);
}

void TFormMain::UpdateScanActions() {
  actStartScan.SetCaption(Scanning ? "&Stop Scan" : "&Start Scan");
  actStartScan.SetEnabled(true);
  actPauseScan.SetEnabled(Scanning);
  actPauseScan.SetVisible(Scanning);
  if (ScanThread) actPauseScan.SetCaption(ScanThread->Suspended() ? "&Resume" : "&Pause");
  actRemove.SetEnabled(ScanDone && ThreatCount > 0);
  actRemove.SetVisible(ScanDone && ThreatCount > 0);
}

void TFormMain::StartScan() {
  if (Closed()) return;  // a click handled while the closing window waits for its scan
  pnlDescription->Hide();
  Splitter1->Hide();
  LayoutScanPage();
  ScanDone = false;
  Scanning = true;
  ProgressBarScan->SetPosition(0);
  ThreatCount = 0;
  lvMalware->Clear();
  MalwareCollector().Clear();
  ReleaseFinishedThread();
  LastSkipped.clear();

  try {
    ScanThread = scanFactory_.NewThread();
  } catch (...) {
    // No worker could be made: the window is back at rest and the error box says why.
    ScanDone = true;
    Scanning = false;
    UpdateScanActions();
    throw;
  }
  ScanThread->OnStatus = [this](TThreadProcess&, const std::string& text) { ThreadStatus(text); };
  ScanThread->OnSectionProgress = [this](TThreadProcess&, const std::string& text, std::int32_t scale,
                                         std::int32_t position) { ThreadSectionProgress(text, scale, position); };
  ScanThread->OnProgress = [this](TThreadProcess&, const std::string& text, std::int32_t index,
                                  std::int32_t position) { ThreadProgress(text, index, position); };
  ScanThread->OnItemFound = [this](TThreadProcess&, TUnitInfo& item, std::int32_t) { ThreadItemFound(&item); };
  ScanThread->OnFinish = [this](TThreadProcess& sender) { ThreadFinished(sender.Skipped()); };
  UpdateScanActions();
  ScanThread->Resume();
}

void TFormMain::StopScan() {
  // Nothing else changes until the run's finish event.
  if (ScanThread) ScanThread->Terminate();
}

void TFormMain::ThreadStatus(const std::string& text) { ProgressBarScan->SetText(text); }

void TFormMain::ThreadSectionProgress(const std::string& text, std::int32_t scale, std::int32_t position) {
  ProgressBarScan->SetText(text);
  ProgressBarScan->SetPosition(Percent(position, scale));
}

void TFormMain::ThreadProgress(const std::string& text, std::int32_t, std::int32_t position) {
  ProgressBarScan->SetText(text);
  ItemsScannedText = kItemsScannedPrefix + std::to_string(static_cast<std::int64_t>(position) + 1);
  const std::int64_t total = static_cast<std::int64_t>(ServiceCollection().Count()) + BHOCollection().Count() +
                             ActiveXCollector().Count() + StartupCollection().Count();
  ProgressBarScan->SetPosition(Percent(static_cast<std::int64_t>(position) + 1, total));
}

void TFormMain::ThreadItemFound(TUnitInfo* item) {
  if (!item) return;
  // A failing step leaves the steps before it done and the scan going: the item
  // may be listed without its removal-engine copy, or not at all.
  try {
    if (item->Status == usThreat) ++ThreatCount;
    std::vector<std::string> texts;
    for (int column = rcName; column <= rcComments; ++column) texts.push_back(RowText(*item, column));
    const int row = lvMalware->AddRow(texts, item->Status, item);
    if (row < 0) return;
    lvMalware->Select(row);
    SetFocus(lvMalware->ListHandle());
    lvMalware->ScrollBy(kNewRowScrollPixels);
    MalwareCollector().AddItem(*item);
  } catch (...) {
  }
}

std::string TFormMain::ScanEndCaption(const TSkippedPlaces& skipped) {
  std::size_t databases = 0;
  for (const TSkippedPlace& place : skipped) databases += place.IsDatabase ? 1 : 0;
  const std::size_t places = skipped.size() - databases;
  std::string caption = kScanCompletedCaption;
  auto count = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  if (databases > 0) caption += " - " + count(databases, "database did not load", "databases did not load");
  if (places > 0) {
    caption += databases > 0 ? ", " : " - ";
    caption += count(places, "place could not be read", "places could not be read");
  }
  return caption;
}

void TFormMain::ThreadFinished(const TSkippedPlaces& skipped) {
  LastSkipped = skipped;
  ProgressBarScan->SetPosition(0);
  ProgressBarScan->SetText(ScanEndCaption(skipped));
  ScanDone = true;
  Scanning = false;
  finishedThread_ = std::move(ScanThread);
  UpdateScanActions();
  if (Settings().AutoLog) SaveScanLog();
  if (MalwareCollector().Count() > 0 && ThreatCount > 0) {
    for (int row = 0; row < lvMalware->Count(); ++row) {
      TUnitInfo* item = RowItem(row);
      if (item && item->Status == usThreat) {
        if (OnThreatSound) OnThreatSound();
        if (ShowDescription) ShowDescription(*item);
        break;
      }
    }
  }
  // Posted last: the description window opened above runs a message loop of its
  // own, and releasing the thread there would wait for this very handler.
  PostMessageA(Handle(), kReleaseThreadMessage, 0, 0);
}

void TFormMain::PlayThreatSound() {
  PlaySoundA(MAKEINTRESOURCEA(kThreatSoundResource), GetModuleHandleA(nullptr), SND_RESOURCE | SND_ASYNC);
}

TUnitInfo* TFormMain::RowItem(int row) const {
  if (row < 0 || row >= lvMalware->Count()) return nullptr;
  return static_cast<TUnitInfo*>(lvMalware->Data(row));
}

std::string TFormMain::RowText(const TUnitInfo& item, int column) {
  switch (column) {
    case rcName: return item.Name;
    case rcType: return item.Kind <= ukService ? UnitKindNames[item.Kind] : std::string();
    case rcVendor: return item.Company.empty() ? std::string(kUnknownVendor) : item.Company;
    case rcComments: return item.Description.empty() ? item.FileName : item.Description;
  }
  return {};
}

bool TFormMain::RowColors(int status, COLORREF& back, COLORREF& text) {
  if (status < 0 || status >= static_cast<int>(std::size(kRowColors))) return false;
  back = kRowColors[status].back;
  text = kRowColors[status].text;
  return true;
}

void TFormMain::lvMalwareSelectItem(int row, bool selected) {
  if (!selected) return;
  TUnitInfo* item = RowItem(row);
  if (!item) return;
  if (!pnlDescription->Visible()) {
    descriptionHeight_ = kDescriptionPaneHeight;
    pnlDescription->Show();
    Splitter1->Show();
    LayoutScanPage();
  }
  LoadHtmlIntoBrowser(*wbComments, MakeCommentsHtml(TrimText(item->Description), ExtractFileNamePart(item->FileName)));
}

void TFormMain::lvMalwareColumnClick(int column) {
  if (column == SortColumn)
    SortAscending = !SortAscending;
  else
    SortColumn = column;
  lvMalware->Sort([this, column](void* a, void* b) {
    return CompareRows(*static_cast<TUnitInfo*>(a), *static_cast<TUnitInfo*>(b), column);
  });
}

int TFormMain::CompareRows(const TUnitInfo& a, const TUnitInfo& b, int column) const {
  const std::wstring left = Utf8ToWide(RowText(a, column)), right = Utf8ToWide(RowText(b, column));
  const int order = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, left.c_str(), static_cast<int>(left.size()),
                                   right.c_str(), static_cast<int>(right.size()));
  const int sign = order == CSTR_LESS_THAN ? -1 : order == CSTR_GREATER_THAN ? 1 : 0;
  return SortAscending ? sign : -sign;
}

void TFormMain::actShowExecute() {
  if (lvMalware->SelectedCount() != 1) return;
  TUnitInfo* item = RowItem(lvMalware->Selected());
  if (item && ShowDescription) ShowDescription(*item);
}

void TFormMain::actRemoveCurentExecute() {
  const int row = lvMalware->Selected();
  TUnitInfo* item = RowItem(row);
  if (!item) return;
  std::string question = kConfirmRemoval;
  question.replace(question.find("%s"), 2, lvMalware->Text(row, rcName));
  if (!Confirm || Confirm(question) != IDYES) return;
  const std::int32_t index = MalwareCollector().IndexOfItem(*item);
  if (index < 0) return;
  if (!MalwareCollector().RemoveItem(index)) return;  // a failed removal leaves row and entry silently
  lvMalware->DeleteRow(row);
  MalwareCollector().DeleteItem(index);
}
