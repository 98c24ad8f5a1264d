#pragma once
// The program's one main window: the banner, five pages with hidden tabs, the
// bottom strip, the start-up timer and the window's life cycle. Each page with
// controls of its own is a unit of its own (frmMainScan, frmMainUpdate,
// frmMainHistory, frmMainSettings).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/win32/frmMainHistory.h"
#include "app/win32/frmMainScan.h"
#include "app/win32/frmMainSettings.h"
#include "app/win32/frmMainUpdate.h"
#include "reports/uScanLog.h"
#include "scan/win32/uScanFactory.h"
#include "util/win32/uUiQueue.h"
#include "widgets/win32/uActions.h"
#include "widgets/win32/uControl.h"
#include "widgets/win32/uForm.h"
#include "widgets/win32/uHtmlView.h"
#include "widgets/win32/uPageControl.h"
#include "widgets/win32/uTimer.h"

// Client area of the main window.
inline constexpr int kMainClientWidth = 650;
inline constexpr int kMainClientHeight = 546;
inline constexpr int kBannerHeight = 68;
inline constexpr int kBottomStripHeight = 19;
inline constexpr int kPageHeaderHeight = 50;
inline constexpr UINT kStartupTimerIntervalMs = 500;

// Page indexes, in the order of the banner's icons.
enum TMainPage { pgScan = 0, pgUpdate = 1, pgLogs = 2, pgSettings = 3, pgAbout = 4 };

class TFormMain : public TForm {
public:
  TFormMain();
  ~TFormMain() override;

  // --- fields ---
  std::string AppDir;  // folder of the program file, with a trailing separator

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
  std::unique_ptr<TScanPage> ScanPage;          // the Computer Scan page's controls, handlers and scan
  std::unique_ptr<TUpdatePage> UpdatePage;      // the update page's controls, log and update run
  std::unique_ptr<THistoryPage> HistoryPage;    // the History Files page's controls and handlers
  std::unique_ptr<TSettingsPage> SettingsPage;  // the Settings page's controls and handlers
  std::unique_ptr<THtmlView> WBInfo;  // help page
  TTimer tStartup{kStartupTimerIntervalMs};

  // --- actions ---
  TActionList ActionList;
  TAction actExit{"E&xit"};

  // --- operations ---
  void UpdateCaption();
  void imgTopMenuMouseDown(int x);
  void tStartupTimer();
  // Update on start-up, then the start-up scan's timer: after the window is shown.
  void RunStartupSteps();

  // Opens an address in the user's default browser; tests replace it (the scan
  // page's links go here too).
  std::function<void(const std::string&)> OpenUrl;
  // The confirmation box of the update and scan pages; tests replace it.
  std::function<int(const std::string&)> Confirm;

  // --- scan logs and history ---
  // Rebuilds the history list from the logs folder of AppDir.
  void LoadHistory();
  // Writes the log of a scan into the logs folder of AppDir, then reloads the
  // history; never reports a failure.
  void SaveScanLog(const TScanResult& result);
  // "YYYY-MM-DD [hh-mm-ss]" from one reading of Clock.
  std::string MakeLogFileName() const;
  // The local clock; tests replace it.
  std::function<TLogClock()> Clock;

  // The header title and subtitle labels of a page, for inspection.
  TLabel& HeaderTitle(int page) { return *headers_.at(static_cast<size_t>(page)).title; }
  TLabel& HeaderSubtitle(int page) { return *headers_.at(static_cast<size_t>(page)).subtitle; }
  TPanel& HeaderPanel(int page) { return *headers_.at(static_cast<size_t>(page)).panel; }

protected:
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void FormShow() override;
  void FormClose() override;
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
  void FillSettingsPage();

  std::vector<THeader> headers_;
  // Runs the start-up steps queued by the show handler once the window is on
  // screen, so a question the update asks appears over it, not before it.
  TUiQueue uiQueue_{"Cannot create the main window"};
  // Builds every scan of this window: its databases, collectors and rules.
  // The process's one factory, not the window's own: a scan worker abandoned
  // when the window closed (held in a system call) may still classify with its
  // rules after the window has gone.
  TScanFactory& scanFactory_;
};

// The program's main window, set while it exists.
extern TFormMain* FormMain;
