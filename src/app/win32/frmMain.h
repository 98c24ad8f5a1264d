#pragma once
// The program's one main window: the banner, five pages with hidden tabs, the
// bottom strip, the start-up timer and the window's life cycle.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scan/win32/uThreadProcess.h"
#include "widgets/win32/uActions.h"
#include "widgets/win32/uControl.h"
#include "widgets/win32/uForm.h"
#include "widgets/win32/uHtmlView.h"
#include "widgets/win32/uPageControl.h"
#include "widgets/win32/uTimer.h"

using TStringList = std::vector<std::string>;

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
  std::unique_ptr<TStringList> UpdateFiles;
  std::unique_ptr<TStringList> UpdateLog;
  bool ScanDone = true;  // no scan has run yet, or the last one finished
  int SortColumn = -1;
  bool SortAscending = true;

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
  std::unique_ptr<TPanel> pnlDescription;  // scan page: the selected item's description
  std::unique_ptr<TPanel> Splitter1;
  std::unique_ptr<THtmlView> wbComments;
  std::unique_ptr<TPanel> pnlHistoryDesc;  // history page: the selected log
  std::unique_ptr<TPanel> Splitter2;
  std::unique_ptr<THtmlView> WB;      // update page log
  std::unique_ptr<THtmlView> WBInfo;  // help page
  TTimer tStartup{kStartupTimerIntervalMs};

  // The running or last scan; released after its run routine has returned.
  std::unique_ptr<TThreadProcess> ScanThread;

  // --- actions ---
  TActionList ActionList;
  TAction actStartScan{"&Start Scan"};
  TAction actUpdate{"Check Updates Now!"};

  // --- operations ---
  void UpdateCaption();
  void imgTopMenuMouseDown(int x);
  void tStartupTimer();
  // Stops a running scan and waits until its thread has returned; the window's
  // singletons must not go while the scan reads them.
  void StopScanAndWait();

  // Opens an address in the user's default browser; tests replace it.
  std::function<void(const std::string&)> OpenUrl;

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
  void FillSettingsPage();
  void ShowLastCheck();
  void LoadHistory();
  void ShowNoInfoComments();
  void StartScan();

  std::vector<THeader> headers_;
};

// The program's main window, set while it exists.
extern TFormMain* FormMain;
