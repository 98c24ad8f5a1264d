// The scan page of the real main window under Wine: real scans of startup
// entries this test adds to the prefix, against the sample databases, read back
// through the list's own messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "describe/uCommentsHtml.h"
#include "support/uMainWindowTest.h"
#include "util/uCommandLine.h"

namespace {

// Asks the list control for only the row's image index (LVIF_IMAGE). The scan test compares that
// index with the item's status.
int ItemImage(HWND list, int row) {
  LVITEMA item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  return item.iImage;
}

int RowCount(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

// Reads one column top to bottom through the list's own messages, so the values checked are the
// ones actually on screen.
std::vector<std::string> Column(HWND list, int column) {
  std::vector<std::string> texts;
  for (int row = 0; row < RowCount(list); ++row) texts.push_back(ItemText(list, row, column));
  return texts;
}

// A locale-aware, case-insensitive less-than. Strings that differ only in case compare equal, so
// is_sorted accepts them in either order.
bool LessNoCase(const std::string& a, const std::string& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_LESS_THAN;
}

// One prepared prefix serves the whole suite. Each test gets its own main window whose URL
// opening, description dialog, threat sound and confirmation are replaced by recorders.
class ScanPageTest : public TMainWindowTest {
protected:
  // Built before the suite's first test and released after its last, so every test scans the same
  // prepared entries.
  static void SetUpTestSuite() { prefix_ = std::make_unique<TPreparedPrefix>(); }
  static void TearDownTestSuite() { prefix_.reset(); }

  void SetUp() override {
    CreateMainWindow();
    form_->OpenUrl = [this](const std::string& url) { opened_.push_back(url); };
    Page().ShowDescription = [this](const TUnitInfo& item) {
      described_.push_back(item.Name);
      return 0;
    };
    Page().OnThreatSound = [this] { ++sounds_; };
    // Returns answer_, so a test can refuse the next confirmation by setting it to IDNO.
    form_->Confirm = [this](const std::string& text) {
      questions_.push_back(text);
      return answer_;
    };
  }
  HWND List() { return form_->ScanPage->lvMalware->ListHandle(); }
  // The places the last scan could not read, one a line, for a failure's message.
  std::string Skipped() {
    std::string text;
    for (const TSkippedPlace& place : Page().LastSkipped) text += SkippedPlaceText(place) + "\n";
    return text;
  }
  // Matches the name against column 0 only. Returns the first matching row, or -1 when there is
  // none.
  int Find(const std::string& name) {
    for (int row = 0; row < RowCount(List()); ++row)
      if (ItemText(List(), row, 0) == name) return row;
    return -1;
  }

  // BM_CLICK goes through the button's own message handling, the same path a mouse click takes.
  static void Click(const TButton& button) { SendMessageA(button.Handle(), BM_CLICK, 0, 0); }
  // The strip's buttons after the window has updated its actions: Pause/Resume
  // and Remove All Threats shown and usable exactly when expected, alike to the
  // start button, and nothing on the strip overlapping or leaving it.
  void ExpectStrip(bool pause, const char* pauseCaption, bool remove) {
    // Idle runs the action updates first, so Visible, Enabled and the captions reflect the current
    // page state.
    Application().Idle();
    const TScanPage& page = Page();
    EXPECT_EQ(page.btnPauseScan->Visible(), pause);
    EXPECT_EQ(page.btnPauseScan->Enabled(), pause);
    if (pause) {
      EXPECT_EQ(page.btnPauseScan->Text(), pauseCaption);
    }
    EXPECT_EQ(page.btnRemove->Visible(), remove);
    EXPECT_EQ(page.btnRemove->Enabled(), remove);
    EXPECT_EQ(page.btnRemove->Text(), "&Remove All Threats");
    EXPECT_TRUE(page.btnStartScan->Visible());
    for (const TButton* button : {page.btnPauseScan.get(), page.btnRemove.get()}) {
      // Both strip buttons must be plain push buttons that use the start button's font.
      EXPECT_EQ(GetWindowLongA(button->Handle(), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
      EXPECT_EQ(SendMessageA(button->Handle(), WM_GETFONT, 0, 0),
                SendMessageA(page.btnStartScan->Handle(), WM_GETFONT, 0, 0));
    }
    const HWND strip = page.pnlProgress->Handle();
    RECT stripRect{};
    GetClientRect(strip, &stripRect);
    std::vector<RECT> shown;
    // Walks the strip's direct children in window order and skips the hidden ones.
    for (HWND child = GetWindow(strip, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (!(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE)) continue;
      RECT rect{};
      GetWindowRect(child, &rect);
      // Converts the child's screen rectangle into strip client coordinates; a RECT is laid out as
      // two POINTs.
      MapWindowPoints(nullptr, strip, reinterpret_cast<POINT*>(&rect), 2);
      EXPECT_TRUE(rect.left >= 0 && rect.top >= 0 && rect.right <= stripRect.right && rect.bottom <= stripRect.bottom)
          << "a control leaves the strip at " << rect.left << "," << rect.top;
      for (const RECT& other : shown) {
        RECT both{};
        // Every visible control is checked against each one found before it, so any overlapping
        // pair fails.
        EXPECT_FALSE(IntersectRect(&both, &rect, &other)) << "controls overlap at " << rect.left;
      }
      shown.push_back(rect);
    }
    // The bar, the start button and at most one of the two.
    EXPECT_EQ(shown.size(), 2u + (pause ? 1 : 0) + (remove ? 1 : 0));
  }

  static inline std::unique_ptr<TPreparedPrefix> prefix_;
  std::vector<std::string> opened_, described_, questions_;
  int sounds_ = 0;
  // Defaults to yes, so removals go ahead unless a test says otherwise.
  int answer_ = IDYES;
};

TEST_F(ScanPageTest, ProgressHandlersSetCaptionAndRoundedPosition) {
  TProgressBar& bar = *form_->ScanPage->ProgressBarScan;
  EXPECT_EQ(bar.Text(), "Press Scan button for processing...");
  struct Case {
    std::int32_t scale, position;
    int percent;
  };
  // The expected percent is position * 100 / scale rounded: 1/3 gives 33.3 and becomes 33, 2/3
  // gives 66.7 and becomes 67. A scale of 0 must yield 0.
  for (const Case& c : {Case{10, 1, 10}, Case{10, 2, 20}, Case{10, 6, 60}, Case{10, 10, 100}, Case{3, 1, 33},
                        Case{3, 2, 67}, Case{0, 1, 0}}) {
    form_->ScanPage->ThreadSectionProgress("(BHO section) Please waiting...", c.scale, c.position);
    EXPECT_EQ(bar.Position(), c.percent) << c.position << "/" << c.scale;
    EXPECT_EQ(bar.Text(), "(BHO section) Please waiting...");
  }
  form_->ScanPage->ThreadStatus("Scan Service Items...");
  EXPECT_EQ(bar.Text(), "Scan Service Items...");
  EXPECT_EQ(bar.Position(), 0);  // the last case left 0; a status keeps the position
  form_->ScanPage->ThreadFinished();
  EXPECT_EQ(bar.Text(), "Scan completed");
  EXPECT_EQ(bar.Position(), 0);
  // ThreadFinished alone flips the flags, with no worker thread involved.
  EXPECT_TRUE(form_->ScanPage->ScanDone);
  EXPECT_FALSE(form_->ScanPage->Scanning);
}

// The end of a scan says what could not be read, databases first.
TEST_F(ScanPageTest, TheEndOfAScanSaysWhatCouldNotBeRead) {
  // The third field marks the place as a database, which the caption counts apart from other
  // places.
  const TSkippedPlace database{"dbase.nb1", "database file not found", true};
  const TSkippedPlace value{"HKEY_LOCAL_MACHINE\\RunOnce", "Invalid data type for 'Blind'"};
  struct Case {
    TSkippedPlaces skipped;
    const char* caption;
  };
  // Databases are counted before places, and each noun takes its plural. Two databases plus one
  // value give "2 databases did not load, 1 place could not be read".
  const Case cases[] = {
      {{}, "Scan completed"},
      {{value}, "Scan completed - 1 place could not be read"},
      {{value, value, value}, "Scan completed - 3 places could not be read"},
      {{database}, "Scan completed - 1 database did not load"},
      {{database, database, value}, "Scan completed - 2 databases did not load, 1 place could not be read"},
  };
  for (const Case& c : cases) {
    form_->ScanPage->ThreadFinished(c.skipped);
    EXPECT_EQ(form_->ScanPage->ProgressBarScan->Text(), c.caption);
    // LastSkipped is replaced on each finish, not added to, since its size equals the current
    // case's.
    EXPECT_EQ(form_->ScanPage->LastSkipped.size(), c.skipped.size());
  }
}

TEST_F(ScanPageTest, RowColoursFollowTheStatus) {
  struct Case {
    int status;
    COLORREF back, text;
  };
  // The out-of-range statuses 4 and -1 must leave the colours the draw structure came in with.
  const Case cases[] = {{usUnknown, RGB(0xEE, 0xEE, 0xFF), RGB(0, 0, 0xFF)},
                        {usThreat, RGB(0xFF, 0xEE, 0xEE), RGB(0xFF, 0, 0)},
                        {usSecure, RGB(0xEE, 0xFF, 0xEE), RGB(0, 0x80, 0)},
                        {usSuspicious, RGB(0xFF, 0xFF, 0xEE), RGB(0x80, 0x80, 0)},
                        {4, RGB(1, 2, 3), RGB(4, 5, 6)},
                        {-1, RGB(1, 2, 3), RGB(4, 5, 6)}};
  // The vector is sized up front and never grows, so the addresses handed to ThreadItemFound stay
  // valid.
  std::vector<TUnitInfo> items(std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    items[i].Name = "row" + std::to_string(i);
    items[i].Status = static_cast<TUnitStatus>(cases[i].status);
    form_->ScanPage->ThreadItemFound(&items[i]);
  }
  ASSERT_EQ(RowCount(List()), static_cast<int>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    NMLVCUSTOMDRAW draw{};
    // Item prepaint stage, with dwItemSpec holding the row index.
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.dwItemSpec = i;
    draw.clrTextBk = RGB(1, 2, 3);
    draw.clrText = RGB(4, 5, 6);
    form_->ScanPage->lvMalware->CustomDraw(draw);
    EXPECT_EQ(draw.clrTextBk, cases[i].back) << i;
    EXPECT_EQ(draw.clrText, cases[i].text) << i;
  }
  NMLVCUSTOMDRAW prepaint{};
  prepaint.nmcd.dwDrawStage = CDDS_PREPAINT;
  // The prepaint stage has to ask for per-item notifications, or the item stage above would never
  // be sent.
  EXPECT_EQ(form_->ScanPage->lvMalware->CustomDraw(prepaint), CDRF_NOTIFYITEMDRAW);
  // Only the usThreat case counts, whatever the colours of the other rows.
  EXPECT_EQ(form_->ScanPage->ThreatCount, 1);
  // The rows were given the addresses of the local items, so the list is emptied before those
  // items go out of scope.
  form_->ScanPage->lvMalware->Clear();
}

// One real scan, then everything the finished page offers.
TEST_F(ScanPageTest, RealScanListsSortsDescribesAndRemoves) {
  form_->ScanPage->actStartScan.Execute();
  EXPECT_TRUE(form_->ScanPage->Scanning);
  EXPECT_FALSE(form_->ScanPage->ScanDone);
  // What the bar shows after each event the window handles, consecutive repeats once.
  std::vector<std::string> captions;
  std::vector<int> sectionPositions;
  // Records the bar caption after each event, skipping a caption equal to the previous one.
  auto record = [this, &captions] {
    const std::string caption = form_->ScanPage->ProgressBarScan->Text();
    if (captions.empty() || captions.back() != caption) captions.push_back(caption);
  };
  TThreadProcess& thread = *form_->ScanPage->ScanThread;
  auto onSection = thread.OnSectionProgress;
  // Each wrapper keeps the page's original handler by value and calls it first. The recorded
  // caption and position are therefore the ones the page itself set.
  thread.OnSectionProgress = [&, onSection](TThreadProcess& t, const std::string& text, std::int32_t scale,
                                            std::int32_t position) {
    onSection(t, text, scale, position);
    record();
    sectionPositions.push_back(form_->ScanPage->ProgressBarScan->Position());
  };
  auto onStatus = thread.OnStatus;
  thread.OnStatus = [&, onStatus](TThreadProcess& t, const std::string& text) {
    onStatus(t, text);
    record();
  };
  auto onProgress = thread.OnProgress;
  thread.OnProgress = [&, onProgress](TThreadProcess& t, const std::string& text, std::int32_t index,
                                      std::int32_t position) {
    onProgress(t, text, index, position);
    record();
  };
  auto onFinish = thread.OnFinish;
  thread.OnFinish = [&, onFinish](TThreadProcess& t) {
    onFinish(t);
    record();
  };
  ASSERT_TRUE(WaitForScanEnd());
  Application().ProcessMessages();
  // Four section captions come first, then the item phases, in which Service comes before BHO,
  // unlike the section order.
  EXPECT_EQ(captions, (std::vector<std::string>{
                          "(BHO section) Please waiting...", "(Service section) Please waiting...",
                          "(ActiveX section) Please waiting...", "(Startup section) Please waiting...",
                          "Scan Service Items...", "Scan BHO Items...", "Scan ActiveX Items...",
                          "Scan Startup Items...", "Scan completed"}));
  EXPECT_EQ(sectionPositions, (std::vector<int>{10, 20, 60, 100}));
  // The finish resets the bar to 0 after the last section reached 100.
  EXPECT_EQ(form_->ScanPage->ProgressBarScan->Position(), 0);
  Application().Idle();
  EXPECT_TRUE(form_->ScanPage->actRemove.Visible());  // a finished scan that listed a threat
  EXPECT_TRUE(form_->ScanPage->actRemove.Enabled());

  // Rows in reported order: the removal engine got a copy of each, in order.
  const int rows = RowCount(List());
  ASSERT_GE(rows, 4);
  // The removal engine holds one copy per listed row, in the same order.
  ASSERT_EQ(MalwareCollector().Count(), rows);
  for (int row = 0; row < rows; ++row) {
    const TUnitInfo& copy = MalwareCollector().Items(row);
    EXPECT_EQ(ItemText(List(), row, 0), copy.Name);
    // The row's image index equals the item's status value.
    EXPECT_EQ(ItemImage(List(), row), copy.Status) << copy.Name;
  }

  struct Expected {
    const char* name;
    TUnitStatus status;
  };
  for (const Expected& e : {Expected{"WinLogon Loader", usThreat}, Expected{"Notepad", usSecure},
                            Expected{"Unlisted Tool", usUnknown}}) {
    const int row = Find(e.name);
    ASSERT_GE(row, 0) << e.name;
    const TUnitInfo* item = form_->ScanPage->RowItem(row);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Status, e.status) << e.name;
    EXPECT_EQ(ItemText(List(), row, 1), "Startup");
    // An empty Company shows as "(unknown)". An empty Description falls back to the file name.
    EXPECT_EQ(ItemText(List(), row, 2), item->Company.empty() ? "(unknown)" : item->Company);
    EXPECT_EQ(ItemText(List(), row, 3), item->Description.empty() ? item->FileName : item->Description);
  }
  // Unlisted Tool has no description, so column 3 shows its path.
  EXPECT_EQ(ItemText(List(), Find("Unlisted Tool"), 3), "c:\\tools\\unlisted.exe");
  // Every kind is scanned, so the prefix's services and classes add rows of their own:
  // the threats are counted, and the first one listed is described.
  int threats = 0;
  std::string firstThreat;
  // Threats are counted in report order; the first is the one described, and a scan sounds once
  // however many threats it finds.
  for (int row = 0; row < MalwareCollector().Count(); ++row) {
    if (MalwareCollector().Items(row).Status != usThreat) continue;
    if (threats++ == 0) firstThreat = MalwareCollector().Items(row).Name;
  }
  EXPECT_GE(threats, 1);
  EXPECT_EQ(form_->ScanPage->ThreatCount, threats);
  EXPECT_EQ(sounds_, 1);
  EXPECT_EQ(described_, std::vector<std::string>{firstThreat});
  EXPECT_EQ(form_->ScanPage->ItemsScannedText.rfind("Items Scanned: ", 0), 0u);
  // substr(15) skips the 15 characters of "Items Scanned: ". The scanned count covers at least
  // every listed row.
  EXPECT_GE(std::stoi(form_->ScanPage->ItemsScannedText.substr(15)), rows);

  // The newest row is selected and described in the pane.
  EXPECT_TRUE(form_->ScanPage->pnlDescription->Visible());
  EXPECT_TRUE(form_->ScanPage->Splitter1->Visible());
  EXPECT_EQ(form_->ScanPage->pnlDescription->Height(), 114);
  const TUnitInfo* last = form_->ScanPage->RowItem(rows - 1);
  EXPECT_EQ(form_->ScanPage->lvMalware->Selected(), rows - 1);
  // The pane's HTML is built from the last row's trimmed description and the file name part of its
  // path.
  EXPECT_EQ(form_->ScanPage->wbComments->Html(),
            MakeCommentsHtml(TrimText(last->Description), ExtractFileNamePart(last->FileName)));

  // Sorting: a new column keeps the direction, the same column turns it round.
  struct Click {
    int column;
    bool ascending;
  };
  // Traced: 2 starts ascending, 2 again turns to descending, 0 keeps descending, 0 again ascends,
  // 1 and 3 keep ascending, and 3 again descends. The sort column ends at 3.
  for (const Click& c : {Click{2, true}, Click{2, false}, Click{0, false}, Click{0, true}, Click{1, true},
                         Click{3, true}, Click{3, false}}) {
    form_->ScanPage->lvMalwareColumnClick(c.column);
    EXPECT_EQ(form_->ScanPage->SortAscending, c.ascending);
    std::vector<std::string> texts = Column(List(), c.column);
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end(), [&](const std::string& a, const std::string& b) {
      return c.ascending ? LessNoCase(a, b) : LessNoCase(b, a);
    })) << "column " << c.column;
  }
  EXPECT_EQ(form_->ScanPage->SortColumn, 3);

  // Remove on a selected row of the sorted list removes exactly that row's item.
  std::vector<std::string> removed;
  bool removalWorks = true;
  // Replaces the real startup removal, so nothing leaves the prefix. The result is whatever
  // removalWorks holds.
  MalwareCollector().RemoveStartup = [&](TUnitInfo& item) {
    removed.push_back(item.Name);
    return removalWorks;
  };
  for (const char* name : {"Notepad", "WinLogon Loader"}) {
    // Looked up by name after sorting, so the selected row is the one showing that name.
    const int row = Find(name);
    ASSERT_GE(row, 0);
    form_->ScanPage->lvMalware->Select(row);
    form_->ScanPage->actRemoveCurent.Execute();
    EXPECT_EQ(Find(name), -1);
  }
  EXPECT_EQ(questions_, (std::vector<std::string>{"Do you really want to delete \"Notepad\" from your system?",
                                                  "Do you really want to delete \"WinLogon Loader\" from your system?"}));
  EXPECT_EQ(removed, (std::vector<std::string>{"Notepad", "WinLogon Loader"}));
  EXPECT_EQ(RowCount(List()), rows - 2);
  EXPECT_EQ(MalwareCollector().Count(), rows - 2);
  EXPECT_EQ(form_->ScanPage->ThreatCount, threats);  // removals do not lower it

  // A refused confirmation and a failed removal both leave row and entry.
  form_->ScanPage->lvMalware->Select(Find("Unlisted Tool"));
  // A refusal never reaches RemoveStartup. The failed removal that follows calls it once, which
  // makes the third entry in removed.
  answer_ = IDNO;
  form_->ScanPage->actRemoveCurent.Execute();
  answer_ = IDYES;
  removalWorks = false;
  form_->ScanPage->actRemoveCurent.Execute();
  EXPECT_EQ(removed.size(), 3u);
  EXPECT_GE(Find("Unlisted Tool"), 0);
  EXPECT_EQ(MalwareCollector().Count(), rows - 2);

  // Enter and double click show the description of the selected row.
  described_.clear();
  // Unlisted Tool stayed selected from the two attempts above.
  SendMessageA(List(), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(described_, std::vector<std::string>{"Unlisted Tool"});
  // Refresh updates the items' state: Show at 0 and Remove at 2 are enabled while a row is
  // selected.
  form_->ScanPage->popList.Refresh();
  EXPECT_FALSE(GetMenuState(form_->ScanPage->popList.Handle(), 0, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(form_->ScanPage->popList.Handle(), 2, MF_BYPOSITION) & MF_GRAYED);
}

// The strip's own buttons for Pause/Resume and Remove All Threats, through
// every state of the page, driven by real clicks on them: a real scan of the
// prepared prefix paused and resumed, Remove All Threats after it, and a scan
// stopped before it lists anything. The main window cannot be resized, so its
// one size is its smallest.
TEST_F(ScanPageTest, TheStripsButtonsFollowTheScanState) {
  // Without WS_THICKFRAME the window cannot be resized by its border.
  EXPECT_EQ(GetWindowLongA(form_->Handle(), GWL_STYLE) & WS_THICKFRAME, 0);
  TScanPage& page = Page();
  // The removal passes Remove All Threats runs, in order; nothing is removed here.
  std::vector<std::string> passes;
  // Builds a removal handler that records "kind name" and reports success.
  auto note = [&passes](const char* kind) {
    return [&passes, kind](TUnitInfo& item) {
      passes.push_back(std::string(kind) + " " + item.Name);
      return true;
    };
  };
  MalwareCollector().RemoveStartup = note("startup");
  MalwareCollector().RemoveActiveX = note("activex");
  MalwareCollector().RemoveBHO = note("bho");
  MalwareCollector().CloseBrowsers = [&passes] { passes.push_back("close browsers"); };
  MalwareCollector().CloseExplorer = [&passes] { passes.push_back("close shell"); };
  MalwareCollector().StartExplorer = [&passes] { passes.push_back("start shell"); };

  struct Step {
    const char* state;
    std::function<void()> reach;
    bool pause;
    const char* pauseCaption;
    bool remove;
  };
  const Step steps[] = {
      {"idle before any scan", [] {}, false, "", false},
      {"scanning",
       [&] {
         Click(*page.btnStartScan);
         EXPECT_TRUE(page.Scanning);
       },
       true, "&Pause", false},
      {"paused",
       [&] {
         // In the item phase the worker reports each item: a paused one stops reporting.
         ASSERT_TRUE(Application().ProcessMessagesUntil([&] { return !page.ItemsScannedText.empty(); },
                                                        kRealScanTimeoutMs));
         Click(*page.btnPauseScan);
         ASSERT_TRUE(page.ScanThread);
         EXPECT_TRUE(page.ScanThread->Suspended());
         // The item at hand may still be reported; after that the scan stands still.
         Application().ProcessMessagesUntil([] { return false; }, 500);
         auto progress = [&] {
           return std::to_string(page.ScanThread->Position()) + " " + page.ItemsScannedText + " " +
                  std::to_string(RowCount(List())) + " " + page.ProgressBarScan->Text();
         };
         // A snapshot of the thread position, the count text, the row count and the caption,
         // compared again after 1.5 seconds of pumping.
         const std::string held = progress();
         Application().ProcessMessagesUntil([] { return false; }, 1500);
         EXPECT_EQ(progress(), held);
         EXPECT_TRUE(page.Scanning);
       },
       true, "&Resume", false},
      {"resumed",
       [&] {
         Click(*page.btnPauseScan);
         ASSERT_TRUE(page.ScanThread);
         EXPECT_FALSE(page.ScanThread->Suspended());
       },
       true, "&Pause", false},
      {"finished with threats",
       [&] {
         ASSERT_TRUE(WaitForScanEnd());
         EXPECT_GT(page.ThreatCount, 0);
       },
       false, "", true},
      {"Remove All Threats pressed: its passes, then a new scan",
       [&] {
         Click(*page.btnRemove);
         const auto has = [&passes](const char* pass) {
           return std::find(passes.begin(), passes.end(), pass) != passes.end();
         };
         EXPECT_TRUE(has("startup WinLogon Loader"));
         EXPECT_TRUE(has("bho Home Page Keeper"));
         // Notepad is secure, so no pass touches it.
         EXPECT_FALSE(has("startup Notepad"));
         std::vector<std::string> processSteps;
         // Keeps only the browser and shell steps, to check their order apart from the removal
         // passes.
         std::copy_if(passes.begin(), passes.end(), std::back_inserter(processSteps), [](const std::string& pass) {
           return pass.find("shell") != std::string::npos || pass.find("browsers") != std::string::npos;
         });
         EXPECT_EQ(processSteps, (std::vector<std::string>{"close browsers", "close shell", "start shell"}));
         // The shell is started again after every removal pass.
         EXPECT_EQ(passes.back(), "start shell");
         EXPECT_TRUE(page.Scanning);
         EXPECT_NE(page.ScanThread, nullptr);
         // The new scan began with an empty list.
         EXPECT_EQ(RowCount(List()), 0);
       },
       true, "&Pause", false},
      {"finished without threats (stopped before it listed anything)",
       [&] {
         Click(*page.btnStartScan);
         ASSERT_TRUE(WaitForScanEnd());
         EXPECT_EQ(page.ThreatCount, 0);
         EXPECT_EQ(RowCount(List()), 0);
       },
       false, "", false},
  };
  // SCOPED_TRACE names the step in any failure. An ASSERT inside reach only leaves the lambda, so
  // HasFatalFailure stops the loop.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.state);
    step.reach();
    if (HasFatalFailure()) return;
    ExpectStrip(step.pause, step.pauseCaption, step.remove);
  }
}

TEST_F(ScanPageTest, EnterWithoutSelectionDoesNothingAndFiveStartsAndStops) {
  SendMessageA(List(), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(described_.empty());
  form_->ScanPage->actRemoveCurent.Execute();
  EXPECT_TRUE(questions_.empty());
  Application().Idle();
  EXPECT_FALSE(form_->ScanPage->actShow.Enabled());
  // The popup menu: Show in bold, a separator, Remove; both greyed without a
  // selection; then a separator and Quarantine..., always there.
  HMENU menu = form_->ScanPage->popList.Handle();
  form_->ScanPage->popList.Refresh();
  ASSERT_EQ(GetMenuItemCount(menu), 5);
  // TRUE asks for a position; the default item, shown in bold, is Show at position 0.
  EXPECT_EQ(GetMenuDefaultItem(menu, TRUE, GMDI_USEDISABLED), 0u);
  EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  char caption[32] = {};
  GetMenuStringA(menu, 2, caption, sizeof caption, MF_BYPOSITION);
  EXPECT_STREQ(caption, "&Remove");
  EXPECT_TRUE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(menu, 2, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_EQ(GetMenuState(menu, 3, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  GetMenuStringA(menu, 4, caption, sizeof caption, MF_BYPOSITION);
  EXPECT_STREQ(caption, "&Quarantine...");
  EXPECT_FALSE(GetMenuState(menu, 4, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_FALSE(form_->ScanPage->actRemove.Visible());
  EXPECT_FALSE(form_->ScanPage->actPauseScan.Visible());
  EXPECT_EQ(form_->ScanPage->btnStartScan->Text(), "&Start Scan");

  // F5 through the window's key preview starts a scan.
  PostMessageA(List(), WM_KEYDOWN, VK_F5, 0);
  Application().ProcessMessages();
  ASSERT_NE(form_->ScanPage->ScanThread, nullptr);
  EXPECT_TRUE(form_->ScanPage->Scanning);
  EXPECT_FALSE(form_->ScanPage->pnlDescription->Visible());
  EXPECT_EQ(form_->ScanPage->btnStartScan->Text(), "&Stop Scan");
  EXPECT_TRUE(form_->ScanPage->actPauseScan.Visible());
  EXPECT_TRUE(form_->ScanPage->actPauseScan.Enabled());

  // Pause and resume, then stop from the button.
  form_->ScanPage->actPauseScan.Execute();
  EXPECT_TRUE(form_->ScanPage->ScanThread->Suspended());
  EXPECT_EQ(form_->ScanPage->actPauseScan.Caption(), "&Resume");
  form_->ScanPage->actPauseScan.Execute();
  EXPECT_FALSE(form_->ScanPage->ScanThread->Suspended());
  EXPECT_EQ(form_->ScanPage->actPauseScan.Caption(), "&Pause");
  SendMessageA(form_->ScanPage->btnStartScan->Handle(), BM_CLICK, 0, 0);
  // Stopping only marks the thread terminated; the caption changes once the finish event has been
  // handled.
  EXPECT_TRUE(form_->ScanPage->ScanThread->Terminated());
  EXPECT_EQ(form_->ScanPage->btnStartScan->Text(), "&Stop Scan");  // until the finish event
  ASSERT_TRUE(WaitForScanEnd());
  Application().Idle();
  EXPECT_EQ(form_->ScanPage->btnStartScan->Text(), "&Start Scan");
  // On failure, prints the places the scan could not read.
  EXPECT_EQ(form_->ScanPage->ProgressBarScan->Text(), "Scan completed") << Skipped();
  EXPECT_FALSE(form_->ScanPage->actPauseScan.Visible());
}

}  // namespace
