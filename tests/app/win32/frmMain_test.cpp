// The real main window, created in this process under Wine and inspected through
// Win32 calls and messages.
#include "app/win32/frmMain.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/win32/dmMain.h"
#include "db/uStartupDB.h"
#include "support/uMainWindowTest.h"
#include "support/uTestPaths.h"
#include "settings/uSettings.h"
#include "support/uScanFakes.h"
#include "widgets/win32/uApplication.h"

namespace {

const std::string kCaptionPrefix = "Nettlebane 1.4 - ";

// Texts longer than 511 characters are cut off.
std::string WindowText(HWND window) {
  char text[512] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// The window made in the test entry's own folder, where no database lies, and
// not shown yet: a test changes the settings the showing reads first.
class FormMainTest : public TMainWindowTest {
protected:
  // Read by the base SetUp: no database folder and no showing, so a test can change settings
  // before ShowAndSettle.
  FormMainTest() {
    options_.databaseDir.clear();
    options_.show = false;
  }
  void SetUp() override {
    TMainWindowTest::SetUp();
    // Opened URLs are recorded and a started scan is only counted.
    form_->OpenUrl = [this](const std::string& url) { openedUrls_.push_back(url); };
    form_->ScanPage->actStartScan.OnExecute = [this](TAction&) { ++scansStarted_; };
  }
  void Pump(DWORD ms) {
    // The predicate never holds, so messages are processed for the whole ms.
    Application().ProcessMessagesUntil([] { return false; }, ms);
  }
  void PressBanner(int x, UINT button = WM_LBUTTONDOWN) {
    // Sent straight to the banner at y = 10; only x selects the zone.
    SendMessageA(form_->imgTopMenu->Handle(), button, 0, MAKELPARAM(static_cast<WORD>(x), 10));
  }
  std::string Caption() { return WindowText(form_->Handle()); }

  std::vector<std::string> openedUrls_;
  int scansStarted_ = 0;
};

}  // namespace

TEST_F(FormMainTest, StartsOnTheScanPageWithItsFrame) {
  Settings().ScanOnStartup = false;
  ShowAndSettle();
  EXPECT_EQ(Caption(), kCaptionPrefix + "Computer Scan");
  EXPECT_EQ(form_->PageControl->ActivePageIndex(), pgScan);

  RECT client{};
  GetClientRect(form_->Handle(), &client);
  // A 650 by 546 client area with a fixed frame: no resizing border and no maximize box.
  EXPECT_EQ(client.right, 650);
  EXPECT_EQ(client.bottom, 546);
  const LONG style = GetWindowLongA(form_->Handle(), GWL_STYLE);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);

  RECT banner{};
  GetClientRect(form_->imgTopMenu->Handle(), &banner);
  EXPECT_EQ(banner.right, 650);
  EXPECT_EQ(banner.bottom, 68);
  RECT strip{};
  GetWindowRect(form_->pnlBottom->Handle(), &strip);
  // Converts the strip's screen corners, two POINTs, into client coordinates to find its place at
  // the bottom.
  MapWindowPoints(nullptr, form_->Handle(), reinterpret_cast<POINT*>(&strip), 2);
  EXPECT_EQ(strip.bottom, 546);
  EXPECT_EQ(strip.bottom - strip.top, 19);
  EXPECT_TRUE(IsWindowVisible(form_->pnlBottom->Handle()));

  for (TControl* hidden : {static_cast<TControl*>(form_->ScanPage->pnlDescription.get()), static_cast<TControl*>(form_->HistoryPage->pnlHistoryDesc.get()),
                           static_cast<TControl*>(form_->ScanPage->Splitter1.get()), static_cast<TControl*>(form_->HistoryPage->Splitter2.get())}) {
    EXPECT_FALSE(hidden->Visible());
  }
  EXPECT_EQ(form_->UpdatePage->WB->Url(), "about:blank");
  EXPECT_EQ(form_->WBInfo->Url(), "about:blank");
  EXPECT_TRUE(form_->ScanPage->ScanDone);
  EXPECT_EQ(form_->ScanPage->SortColumn, -1);
  EXPECT_TRUE(form_->ScanPage->SortAscending);
  EXPECT_TRUE(form_->UpdatePage->UpdateLog.empty());
  EXPECT_FALSE(form_->AppDir.empty());
  EXPECT_EQ(form_->AppDir.back(), '\\');
}

TEST_F(FormMainTest, PageHeadersShowTheirTitlesAndSubtitles) {
  struct Page { const char* title; const char* subtitle; };
  const Page pages[] = {
      {"Computer Scan", "Nettlebane  gives you the option to increase the security of  your computer."},
      {"Trojan Signature Update", "Keeping the trojan signature database up to date  ensures maximum protection."},
      {"History Files", "Scan logs related to Nettlebane."},
      {"Settings", "Allows you to configure Nettlebane"},
      {"Help and Support", "Description, user manuals and help."},
  };
  ASSERT_EQ(form_->PageControl->PageCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(form_->PageControl->Pages(i).Caption(), pages[i].title);
    HWND panel = form_->HeaderPanel(i).Handle();
    EXPECT_NE(FindWindowExA(panel, nullptr, nullptr, pages[i].title), nullptr) << i;
    EXPECT_NE(FindWindowExA(panel, nullptr, nullptr, pages[i].subtitle), nullptr) << i;
    RECT header{};
    GetClientRect(panel, &header);
    EXPECT_EQ(header.bottom, 50);
    EXPECT_EQ(form_->HeaderPanel(i).Color(), RGB(0xFF, 0xFF, 0xBF));
    EXPECT_EQ(form_->HeaderTitle(i).TextColor(), RGB(0x00, 0x67, 0xCE));
    EXPECT_EQ(form_->HeaderSubtitle(i).TextColor(), RGB(0, 0, 0));
    LOGFONTA font{};
    ASSERT_TRUE(GetObjectA(form_->HeaderTitle(i).Font(), sizeof font, &font));
    // A negative LOGFONT height is the character height in logical units.
    EXPECT_EQ(font.lfHeight, -17);
    EXPECT_GE(font.lfWeight, FW_BOLD);
  }
}

TEST_F(FormMainTest, BannerZonesSelectPagesAndRefreshTheCaption) {
  Settings().ScanOnStartup = false;
  ShowAndSettle();
  struct Case { int startPage; int x; int expectedPage; bool opensSite; };
  const Case cases[] = {
      {2, 0, 2, false},  {2, 1, 0, false},  {2, 90, 0, false},  {2, 91, 2, false},
      {0, 92, 1, false}, {0, 185, 1, false}, {0, 186, 0, false}, {0, 187, 2, false},
      {0, 281, 2, false}, {0, 282, 0, false}, {0, 283, 3, false}, {0, 375, 3, false},
      {0, 376, 0, false}, {0, 377, 4, false}, {0, 463, 4, false}, {0, 464, 0, false},
      {0, 465, 0, true},  {3, 649, 3, true},
  };
  const char* captions[] = {"Computer Scan", "Trojan Signature Update", "History Files", "Settings",
                            "Help and Support"};
  for (const Case& c : cases) {
    form_->PageControl->SetActivePageIndex(c.startPage);
    // A stale caption first, so each case proves the press refreshed it.
    SetWindowTextA(form_->Handle(), "stale");
    openedUrls_.clear();
    PressBanner(c.x);
    EXPECT_EQ(form_->PageControl->ActivePageIndex(), c.expectedPage) << "x=" << c.x;
    // Whatever the zone, the caption is refreshed.
    EXPECT_EQ(Caption(), kCaptionPrefix + captions[c.expectedPage]) << "x=" << c.x;
    EXPECT_EQ(openedUrls_.size(), c.opensSite ? 1u : 0u) << "x=" << c.x;
  }
  ASSERT_FALSE(openedUrls_.empty());
  EXPECT_EQ(openedUrls_[0].rfind("http://", 0), 0u);

  // x = 200 lies in the History zone, reached here with the right button.
  PressBanner(200, WM_RBUTTONDOWN);  // the mouse button does not matter
  EXPECT_EQ(form_->PageControl->ActivePageIndex(), pgLogs);
}

TEST_F(FormMainTest, F1ShowsHelpButLeavesTheCaption) {
  Settings().ScanOnStartup = false;
  ShowAndSettle();
  PressBanner(100);
  ASSERT_EQ(Caption(), kCaptionPrefix + "Trojan Signature Update");

  // Sent to a control on the window: the window sees it first.
  PostMessageA(form_->UpdatePage->WB->Handle(), WM_KEYDOWN, VK_F1, 0);
  Application().ProcessMessages();
  EXPECT_EQ(form_->PageControl->ActivePageIndex(), pgAbout);
  EXPECT_EQ(Caption(), kCaptionPrefix + "Trojan Signature Update");

  PostMessageA(form_->UpdatePage->WB->Handle(), WM_KEYDOWN, 'A', 0);  // other keys change nothing
  Application().ProcessMessages();
  EXPECT_EQ(form_->PageControl->ActivePageIndex(), pgAbout);

  // The gap at x = 91 keeps the page but brings the caption up to date.
  PressBanner(91);  // a gap: only the caption catches up
  EXPECT_EQ(form_->PageControl->ActivePageIndex(), pgAbout);
  EXPECT_EQ(Caption(), kCaptionPrefix + "Help and Support");
}

TEST_F(FormMainTest, StartupTimerStartsOneScanOnlyWhenScanOnStartupIsOn) {
  for (bool scanOnStartup : {true, false}) {
    SCOPED_TRACE(scanOnStartup);
    // The fixture is rebuilt for each value, so the window is shown with that setting and starts
    // from a fresh count.
    TearDown();
    SetUp();
    scansStarted_ = 0;
    Settings().ScanOnStartup = scanOnStartup;
    form_->Show();
    Application().ProcessMessages();  // the start-up steps run once the window is on screen
    EXPECT_EQ(scansStarted_, 0);  // not before the timer fires
    EXPECT_EQ(form_->tStartup.Enabled(), scanOnStartup);
    EXPECT_EQ(form_->tStartup.Interval(), 500u);
    // At a 500 ms interval, 1500 ms is enough for one firing; the timer then turns itself off and
    // the extra 700 ms adds no scan.
    Pump(1500);
    EXPECT_EQ(scansStarted_, scanOnStartup ? 1 : 0);
    EXPECT_FALSE(form_->tStartup.Enabled());
    Pump(700);
    EXPECT_EQ(scansStarted_, scanOnStartup ? 1 : 0);
  }
}

TEST_F(FormMainTest, AgreesToEndTheSessionAtOnce) {
  Settings().ScanOnStartup = false;
  ShowAndSettle();
  // Returns TRUE right away, and the window stays on screen.
  EXPECT_EQ(SendMessageA(form_->Handle(), WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_TRUE(IsWindowVisible(form_->Handle()));
}

TEST_F(FormMainTest, ClosingTheMainWindowEndsTheApplication) {
  Settings().ScanOnStartup = true;
  // As main form, closing the window terminates the application and leaves WM_QUIT in the queue,
  // removed below so it cannot end a later message loop.
  Application().SetMainForm(form_.get());
  form_->Show();
  form_->Close();
  EXPECT_TRUE(form_->Closed());
  EXPECT_FALSE(IsWindowVisible(form_->Handle()));
  EXPECT_FALSE(form_->tStartup.Enabled());  // no scan starts after closing
  EXPECT_TRUE(Application().Terminated());
  MSG quit;
  EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  Application().SetMainForm(nullptr);
}

TEST_F(FormMainTest, ClosingDuringAScanStopsAndJoinsTheScanFirst) {
  Settings().ScanOnStartup = false;
  ShowAndSettle();
  TFakeCollector bho, services, activeX, startup;
  services.names = {"a", "b", "c", "d"};
  TFakeRules rules;
  int finishes = 0;
  form_->ScanPage->ScanThread = std::make_unique<TThreadProcess>(TScanCollectors{&bho, &services, &activeX, &startup}, rules);
  form_->ScanPage->ScanThread->OnProgress = [&](TThreadProcess& t, const std::string&, std::int32_t, std::int32_t) {
    // Suspends the thread from its own progress callback, like a user's pause before closing.
    t.Suspend();  // the user paused, then closes the window
  };
  form_->ScanPage->ScanThread->OnFinish = [&](TThreadProcess&) { ++finishes; };
  form_->ScanPage->ScanThread->Resume();
  // Waits up to 10 s for the suspension before closing.
  Application().ProcessMessagesUntil([&] { return form_->ScanPage->ScanThread->Suspended(); }, 10000);
  Pump(100);
  form_->Close();
  // Close must stop even a suspended thread, join it and release it, with OnFinish run exactly
  // once.
  EXPECT_EQ(form_->ScanPage->ScanThread, nullptr);  // stopped, joined and released
  EXPECT_EQ(finishes, 1);
  MSG quit;
  // Drains a WM_QUIT, if one was posted, so it cannot end a later message loop.
  PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

TEST_F(FormMainTest, LoadsTheFiveDatabasesByBareNameFromTheCurrentDirectory) {
  // The build puts the sample databases beside Nettlebane.exe.
  char previous[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, previous);
  // The fixture is rebuilt while the build folder is current, so the databases load by bare name
  // from there; the old directory comes back right after.
  ASSERT_TRUE(SetCurrentDirectoryA(BuildPath("src").c_str()));
  TearDown();
  SetUp();
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(StartupDB.FileName(), "dbase.nb1");
  EXPECT_GT(StartupDB.Count(), 0);
  EXPECT_EQ(StartupDB.LoadStatus(), TContainerStatus::Ok);
}

// Started where no database lies: the scan runs, and its end says that the
// databases did not load instead of passing for a clean result.
TEST_F(FormMainTest, AScanWithoutItsDatabasesSaysSoAtTheEnd) {
  Settings().ScanOnStartup = false;
  // Without this the scan would write a log beside the test program.
  Settings().AutoLog = false;  // no log file of this scan beside the test program
  ShowAndSettle();
  ASSERT_NE(StartupDB.LoadStatus(), TContainerStatus::Ok);  // this directory holds no database
  form_->ScanPage->StartScan();
  ASSERT_TRUE(Application().ProcessMessagesUntil([this] { return form_->ScanPage->ScanDone; }, 60000));
  // The result line reports that the databases did not load instead of a plain completion.
  EXPECT_EQ(form_->ScanPage->ProgressBarScan->Text().rfind("Scan completed - 5 databases did not load", 0), 0u)
      << form_->ScanPage->ProgressBarScan->Text();
  ASSERT_GE(form_->ScanPage->LastSkipped.size(), 5u);
  EXPECT_EQ(form_->ScanPage->LastSkipped[0].Place, "dbase.nb1");
  EXPECT_EQ(form_->ScanPage->LastSkipped[0].Message, "database file not found");
  // Waits up to 5 s for the finished thread to be released before teardown.
  Application().ProcessMessagesUntil([this] { return !form_->ScanPage->ScanThread; }, 5000);
}
