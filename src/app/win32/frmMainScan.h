#pragma once
// The main window's Computer Scan page: the progress strip with the start button,
// the results list with its description pane and popup menu, and the scan's life
// on the window side (the worker thread and its five events, the removal of
// single items and of all threats, the end of a scan with its sound and
// description window).
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/win32/uPageLayout.h"
#include "inventory/uCollector.h"
#include "inventory/uSkippedPlace.h"
#include "scan/uScanResult.h"
#include "scan/win32/uScanFactory.h"
#include "scan/win32/uThreadProcess.h"
#include "util/win32/uHandles.h"
#include "util/win32/uUiQueue.h"
#include "widgets/win32/uActions.h"
#include "widgets/win32/uControl.h"
#include "widgets/win32/uForm.h"
#include "widgets/win32/uHtmlView.h"
#include "widgets/win32/uListView.h"
#include "widgets/win32/uPopupMenu.h"
#include "widgets/win32/uProgressBar.h"
#include "widgets/win32/uSplitter.h"

struct TTheme;

inline constexpr int kProgressStripHeight = 40;
inline constexpr int kProgressBarWidth = 495;
inline constexpr int kStartButtonWidth = 122;
// Pause/Resume and Remove All Threats stand left of the start button, as wide
// as it; the bar gives up room to whichever of them shows.
inline constexpr int kStripButtonWidth = kStartButtonWidth;
inline constexpr int kStartButtonLeft = kPageBorder * 2 + kProgressBarWidth;
inline constexpr int kDescriptionPaneHeight = 114;
inline constexpr int kSplitterHeight = 3;
// The description pane dragged by its splitter: at least ten splitters high, at
// most half the main window's client height.
inline constexpr int kMinDescriptionPaneHeight = kSplitterHeight * 10;
inline constexpr int kMaxDescriptionPaneHeight = 273;
// Scrolled after each new row so the newest rows stay in view.
inline constexpr int kNewRowScrollPixels = 40;
inline constexpr char kInitialProgressCaption[] = "Press Scan button for processing...";
inline constexpr char kScanCompletedCaption[] = "Scan completed";
inline constexpr WORD kThreatSoundResource = 202;

// Results list columns (their fields and order: the item field table, uItemFields).
enum TResultColumn { rcName = 0, rcType = 1, rcVendor = 2, rcComments = 3 };

class TScanPage {
public:
  // Creates the controls on page, in the area from `top` to `bottom`; owner is
  // the window that owns the popup menu. Every scan is built by factory.
  TScanPage(TControl& page, TForm& owner, TScanFactory& factory, int top, int bottom);
  ~TScanPage();
  TScanPage(const TScanPage&) = delete;
  TScanPage& operator=(const TScanPage&) = delete;

  // --- state ---
  bool ScanDone = true;  // no scan has run yet, or the last one finished
  int SortColumn = -1;
  bool SortAscending = true;
  bool Scanning = false;
  std::int32_t ThreatCount = 0;  // Threat rows since the current or last scan started
  std::string ItemsScannedText;  // the last "Items Scanned: " line
  // What the last finished scan could not read (databases, registry places).
  TSkippedPlaces LastSkipped;
  // The running or last scan; released after its run routine has returned.
  std::unique_ptr<TThreadProcess> ScanThread;

  // --- controls ---
  std::unique_ptr<TPanel> pnlProgress;
  std::unique_ptr<TProgressBar> ProgressBarScan;
  std::unique_ptr<TButton> btnStartScan;
  std::unique_ptr<TButton> btnPauseScan;  // shows while scanning
  std::unique_ptr<TButton> btnRemove;     // shows after a scan that listed threats
  std::unique_ptr<TListView> lvMalware;  // each row's data is the collector's TUnitInfo
  std::unique_ptr<TPanel> pnlDescription;  // the selected item's description
  std::unique_ptr<TSplitter> Splitter1;
  TPopupMenu popList;
  std::unique_ptr<THtmlView> wbComments;

  // --- actions ---
  TActionList ActionList;
  TAction actStartScan{"&Start Scan"};
  TAction actPauseScan{"&Pause"};
  TAction actRemove{"&Remove All Threats"};
  TAction actShow{"&Show..."};
  TAction actRemoveCurent{"&Remove"};
  TAction actQuarantine{"&Quarantine..."};

  // --- operations ---
  void StartScan();
  void StopScan();
  // Stops a running scan and waits until its thread has returned; the window's
  // singletons must not go while the scan reads them. The wait handles the
  // run's last events and is bounded (the thread's StopWait, kStopWaitMs): a
  // worker held in a system call that does not return is abandoned then, and
  // ends by itself later without reaching the window.
  void StopScanAndWait();
  // Releases a finished run's thread; outside its finish event (queued by the
  // event's handler), at the next scan and at the page's end.
  void ReleaseFinishedThread();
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
  // What the page shows of the last scan, as a scan result: the items of its
  // rows in their order now, the last count of items scanned (kept from an
  // earlier scan until the current one counts), the places not read.
  TScanResult ShownResult() const;
  // A row's colours by status; false for a status outside the table.
  static bool RowColors(int status, COLORREF& back, COLORREF& text);
  // The item a row refers to; null for no such row.
  TUnitInfo* RowItem(int row) const;
  // The index of the removal engine's entry made for a row's item when it was
  // listed; -1 when it has none (its copy failed, or the entry is gone). Found by
  // the entry's identity, not its texts: the description window rewrites an
  // entry's company and version.
  std::int32_t EntryIndexOfRow(int row) const;
  // The identity (TCollector::IdOf) of that entry; 0 when the row has none.
  std::uint64_t EntryIdOfRow(int row) const;
  // The row listing the entry of that identity; -1 when none does.
  int RowOfEntry(std::uint64_t entryId) const;
  // The entry's item was removed (here or in the description window): its row goes.
  void EntryRemoved(std::uint64_t entryId);
  // The description pane's page when no item is selected.
  void ShowNoInfoComments();
  void ApplyTheme(const TTheme& theme);

  // Collaborators that tests replace: the description window (its modal
  // result), the alarm sound, the confirmation box, the browser for links in the
  // description pane.
  std::function<int(const TUnitInfo&)> ShowDescription;
  std::function<void()> OnThreatSound;
  std::function<int(const std::string&)> Confirm;
  std::function<void(const std::string&)> OpenUrl;
  // Raised at the end of a scan while AutoLog is on, with what the page shows
  // of it (ShownResult): the owner writes the log.
  std::function<void(const TScanResult&)> OnScanLog;
  // Makes each scan's thread, created suspended; unset: the factory's. Tests
  // hand in one over stand-in collectors (one held in its collection, say); the
  // page still sets its own handlers on it.
  std::function<std::unique_ptr<TThreadProcess>()> NewScanThread;

private:
  std::optional<std::int64_t> itemsScanned_;  // the count of ItemsScannedText
  void Layout();
  // Places the bar and the strip's buttons by which buttons show: the start
  // button keeps its place, the others line up left of it, and the bar ends
  // before the leftmost.
  void LayoutProgressStrip();
  void UpdateScanActions();
  void actRemoveCurentExecute();
  void actShowExecute();
  // The description window over the owner, its removals reported to this page.
  int OpenDescription(const TUnitInfo& item);

  TControl& page_;
  TForm& owner_;
  TScanFactory& factory_;
  int top_, bottom_;
  TFontHandle progressFont_;
  // A finished run's thread, released once its run routine has returned: never
  // inside its own finish event, where the worker still waits for the handler,
  // and never while a wait of its own is on the stack (whoever waits holds it).
  std::unique_ptr<TThreadProcess> finishedThread_;
  // Set while the finish event's handler runs: the worker waits for it, so its
  // thread cannot be released until the handler has returned.
  bool inFinishEvent_ = false;
  // The identity of the removal engine's entry made for each listed item (the
  // collector's record).
  std::unordered_map<const TUnitInfo*, std::uint64_t> entries_;
  int descriptionHeight_ = kDescriptionPaneHeight;
  // Runs the release of a finished thread after its finish event has returned.
  // Declared last: it closes first as the page goes, dropping a release still
  // queued (the destructor has released the thread by then).
  TUiQueue uiQueue_{"Cannot create the scan page"};
};
