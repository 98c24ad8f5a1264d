#pragma once
// The program's one main window: the banner, five pages with hidden tabs, the
// bottom strip, the start-up timer and the window's life cycle.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/win32/frmMainHistory.h"
#include "app/win32/frmMainSettings.h"
#include "inventory/uCollector.h"
#include "inventory/uSkippedPlace.h"
#include "reports/uScanLog.h"
#include "scan/win32/uScanFactory.h"
#include "scan/win32/uThreadProcess.h"
#include "http/win32/uHttpCli.h"
#include "update/uUpdateRun.h"
#include "util/win32/uHandles.h"
#include "widgets/win32/uActions.h"
#include "widgets/win32/uControl.h"
#include "widgets/win32/uForm.h"
#include "widgets/win32/uHtmlView.h"
#include "widgets/win32/uListView.h"
#include "widgets/win32/uPageControl.h"
#include "widgets/win32/uPopupMenu.h"
#include "widgets/win32/uProgressBar.h"
#include "widgets/win32/uSplitter.h"
#include "widgets/win32/uTimer.h"

using TStringList = std::vector<std::string>;

// Client area of the main window.
inline constexpr int kMainClientWidth = 650;
inline constexpr int kMainClientHeight = 546;
inline constexpr int kBannerHeight = 68;
inline constexpr int kBottomStripHeight = 19;
inline constexpr int kPageHeaderHeight = 50;
inline constexpr UINT kStartupTimerIntervalMs = 500;
// The scan page.
inline constexpr int kProgressStripHeight = 40;
inline constexpr int kPageBorder = 8;
inline constexpr int kProgressBarWidth = 495;
inline constexpr int kProgressBarHeight = 27;
inline constexpr int kStartButtonWidth = 122;
inline constexpr int kDescriptionPaneHeight = 114;
inline constexpr int kSplitterHeight = 3;
// Scrolled after each new row so the newest rows stay in view.
inline constexpr int kNewRowScrollPixels = 40;
inline constexpr char kInitialProgressCaption[] = "Press Scan button for processing...";
inline constexpr char kScanCompletedCaption[] = "Scan completed";
inline constexpr WORD kThreatSoundResource = 202;
// How often a merge put off by a running scan looks again whether the scan has ended.
inline constexpr UINT kMergeAfterScanPollMs = 500;

// Results list columns.
enum TResultColumn { rcName = 0, rcType = 1, rcVendor = 2, rcComments = 3 };

// Page indexes, in the order of the banner's icons.
enum TMainPage { pgScan = 0, pgUpdate = 1, pgLogs = 2, pgSettings = 3, pgAbout = 4 };

class TFormMain : public TForm {
public:
  TFormMain();
  ~TFormMain() override;

  // --- fields ---
  std::string AppDir;  // folder of the program file, with a trailing separator
  std::unique_ptr<TStringList> UpdateFiles;
  std::unique_ptr<TStringList> UpdateLog;
  bool ScanDone = true;  // no scan has run yet, or the last one finished
  int SortColumn = -1;
  bool SortAscending = true;
  bool Scanning = false;
  std::int32_t ThreatCount = 0;  // Threat rows since the current or last scan started
  std::string ItemsScannedText;  // the last "Items Scanned: " line
  // What the last finished scan could not read (databases, registry places).
  TSkippedPlaces LastSkipped;

  // --- controls ---
  std::unique_ptr<TPaintBox> imgTopMenu;
  std::unique_ptr<TPageControl> PageControl;
  TTabSheet* tabScan = nullptr;
  TTabSheet* tabUpdate = nullptr;
  TTabSheet* tabLogs = nullptr;
  TTabSheet* tabSettings = nullptr;
  TTabSheet* tabAbout = nullptr;
  std::unique_ptr<TPanel> pnlBottom;
  std::unique_ptr<TLabel> labBottom;
  std::unique_ptr<TPanel> pnlProgress;
  std::unique_ptr<TProgressBar> ProgressBarScan;
  std::unique_ptr<TButton> btnStartScan;
  std::unique_ptr<TListView> lvMalware;  // each row's data is the collector's TUnitInfo
  std::unique_ptr<TPanel> pnlDescription;  // scan page: the selected item's description
  std::unique_ptr<TSplitter> Splitter1;
  TPopupMenu popList;
  std::unique_ptr<THtmlView> wbComments;
  std::unique_ptr<THistoryPage> HistoryPage;    // the History Files page's controls and handlers
  std::unique_ptr<TSettingsPage> SettingsPage;  // the Settings page's controls and handlers
  std::unique_ptr<THtmlView> WB;      // update page log
  std::unique_ptr<THtmlView> WBInfo;  // help page
  TTimer tStartup{kStartupTimerIntervalMs};

  // The running or last scan; released after its run routine has returned.
  std::unique_ptr<TThreadProcess> ScanThread;

  // --- actions ---
  TActionList ActionList;
  TAction actStartScan{"&Start Scan"};
  TAction actPauseScan{"&Pause"};
  TAction actRemove{"&Remove All Threats"};
  TAction actShow{"&Show..."};
  TAction actRemoveCurent{"&Remove"};
  TAction actQuarantine{"&Quarantine..."};
  TAction actExit{"E&xit"};
  TAction actUpdate{"Check Updates Now!"};

  // --- operations ---
  void UpdateCaption();
  void imgTopMenuMouseDown(int x);
  void tStartupTimer();
  // Stops a running scan and waits until its thread has returned; the window's
  // singletons must not go while the scan reads them.
  void StopScanAndWait();

  // --- update page (frmMainUpdate.cpp) ---
  std::unique_ptr<TLabel> labUpdateNote;
  std::unique_ptr<TProgressBar> pbUpdates;
  std::unique_ptr<TButton> btnUpdate;
  std::unique_ptr<TLabel> labLastCheckCaption;
  std::unique_ptr<TLabel> labLastCheck;
  std::unique_ptr<TLabel> labDatabaseHeading;
  std::unique_ptr<TLabel> labStartupInfo, labBHOInfo, labActiveXInfo, labIEInfo, labServiceInfo;
  std::vector<std::unique_ptr<TLabel>> databaseCaptions_;
  int UpdateIndex = 0;
  TTimer tMergeAfterScan{kMergeAfterScanPollMs};
  void actUpdateExecute();
  void DownloadUpdateFile(const std::string& url);
  void HttpCliRequestDone(THttpCli& sender, THttpRequestKind kind, std::uint32_t errorCode);
  // Merges the downloaded files, reloads the databases and shows their lines; false on an error.
  bool MergeUpdates();
  void AddUpdateLog(const std::string& html);
  // The update server's base address; tests set it, else the registry or the default.
  std::string UpdateServer;
  bool UpdateRunning() const;

  // Opens an address in the user's default browser; tests replace it.
  std::function<void(const std::string&)> OpenUrl;

  // --- scan logs and history ---
  // Rebuilds the history list from the logs folder of AppDir.
  void LoadHistory();
  // Writes the log of the scan the page shows into the logs folder of AppDir,
  // then reloads the history; never reports a failure.
  void SaveScanLog();
  // "YYYY-MM-DD [hh-mm-ss]" from one reading of Clock.
  std::string MakeLogFileName() const;
  // The local clock; tests replace it.
  std::function<TLogClock()> Clock;
  // Registry keys and files the last scan could not read, listed in its log.
  std::vector<std::string> UnreadPlaces() const;

  // --- scan page ---
  void StartScan();
  void StopScan();
  void ThreadStatus(const std::string& text);
  void ThreadSectionProgress(const std::string& text, std::int32_t scale, std::int32_t position);
  void ThreadProgress(const std::string& text, std::int32_t index, std::int32_t position);
  void ThreadItemFound(TUnitInfo* item);
  // skipped: the places the run could not read, told at the end of the scan.
  void ThreadFinished(const TSkippedPlaces& skipped = {});
  // The progress caption at the end of a scan: "Scan completed", followed by
  // how many databases did not load and how many places could not be read.
  static std::string ScanEndCaption(const TSkippedPlaces& skipped);
  void PlayThreatSound();
  void lvMalwareSelectItem(int row, bool selected);
  void lvMalwareColumnClick(int column);
  // -1, 0 or +1 by the texts of column, ignoring case, inverted when sorting descending.
  int CompareRows(const TUnitInfo& a, const TUnitInfo& b, int column) const;
  // A row's text in a column, as the list shows it.
  static std::string RowText(const TUnitInfo& item, int column);
  // A row's colours by status; false for a status outside the table.
  static bool RowColors(int status, COLORREF& back, COLORREF& text);
  // The item a row refers to; null for no such row.
  TUnitInfo* RowItem(int row) const;

  // Collaborators of the scan page that tests replace: the description window,
  // the alarm sound, the confirmation box.
  std::function<void(TUnitInfo&)> ShowDescription;
  std::function<void()> OnThreatSound;
  std::function<int(const std::string&)> Confirm;

  // The header title and subtitle labels of a page, for inspection.
  TLabel& HeaderTitle(int page) { return *headers_.at(static_cast<size_t>(page)).title; }
  TLabel& HeaderSubtitle(int page) { return *headers_.at(static_cast<size_t>(page)).subtitle; }
  TPanel& HeaderPanel(int page) { return *headers_.at(static_cast<size_t>(page)).panel; }

protected:
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void FormShow() override;
  void FormClose() override;
  void FormDestroy() override;
  bool FormKeyDown(WORD key) override;

private:
  struct THeader {
    std::unique_ptr<TPanel> panel;
    std::unique_ptr<TLabel> title;
    std::unique_ptr<TLabel> subtitle;
  };

  void CreateControls();
  void ApplyTheme();
  void FormCreate();
  // Steps of start-up whose subsystems plug in here as they arrive.
  void LoadDatabases();
  void ShowDatabaseInfo();
  void CreateUpdatePage(int bodyTop, int bodyHeight);
  void tMergeAfterScanTimer();
  void FillSettingsPage();
  void ShowLastCheck();
  void ShowNoInfoComments();
  void LayoutScanPage();
  void UpdateScanActions();
  void ReleaseFinishedThread();
  void actRemoveCurentExecute();
  void actShowExecute();

  std::vector<THeader> headers_;
  TFontHandle progressFont_;
  // Builds every scan of this window: its databases, collectors and rules.
  TScanFactory scanFactory_;
  // A finished run's thread, released once its run routine has returned: never
  // inside its own finish event, where the worker still waits for the handler,
  // and never while a wait of its own is on the stack (whoever waits holds it).
  std::unique_ptr<TThreadProcess> finishedThread_;
  int descriptionHeight_ = kDescriptionPaneHeight;
  class TWindowUpdateHost;
  std::shared_ptr<TWindowUpdateHost> updateHost_;  // shared: its type is complete only in frmMainUpdate.cpp
  std::unique_ptr<TUpdateRun> updateRun_;
};

// The program's main window, set while it exists.
extern TFormMain* FormMain;
