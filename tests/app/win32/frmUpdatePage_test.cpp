// The update page of the real main window under Wine, against the update server
// started by the test: the log, the database lines, the announcement, and the
// merge put off while a scan reads the databases.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/win32/dmMain.h"
#include "app/win32/frmMain.h"
#include "db/uBaseDB.h"
#include "db/uStartupDB.h"
#include "db/uUpdateSignature.h"
#include "db/win32/uSignedUpdates.h"
#include "scan/uScanState.h"
#include "settings/uSettings.h"
#include "support/uMainWindowTest.h"
#include "support/uUpdateServer.h"
#include "support/uUserSandbox.h"
#include "update/uUpdateRules.h"
#include "util/uUtils.h"
#include "widgets/win32/uApplication.h"

namespace {

std::string Records(const std::string& stem, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += stem + std::to_string(i) + "\tX\t" + stem + ".exe\tcomment\r\n";
  return text;
}

void WriteDB(const std::string& file, const std::string& records, const std::string& version) {
  ASSERT_EQ(WriteStringToFile(file, EncodeContainer(records, version).bytes), TFileError::None);
}

// The window made in a folder of the test's own, which stays the current
// directory while the test runs: the databases load and merge there by bare name.
class UpdatePageTest : public TMainWindowTest {
protected:
  UpdatePageTest() {
    options_.databaseDir.clear();
    options_.show = false;  // shown once its folder and hooks are in place
  }
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static int counter = 0;
    dir_ = std::string(temp) + "nb-update-page-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++counter) + "\\";
    CreateDirectoryA(dir_.c_str(), nullptr);
    WriteDB(dir_ + "dbase.nb1", Records("old", 2), "46000");
    GetCurrentDirectoryA(MAX_PATH, previous_);
    SetCurrentDirectoryA(dir_.c_str());
    TMainWindowTest::SetUp();
    form_->AppDir = dir_;
    form_->OpenUrl = [this](const std::string& url) { opened_.push_back(url); };
    form_->Confirm = [this](const std::string& text) {
      questions_.push_back(text);
      return answer_;
    };
    ShowAndSettle();
  }
  void TearDown() override {
    TMainWindowTest::TearDown();
    SetCurrentDirectoryA(previous_);
    for (const std::string& name : ListMatchingFiles(dir_ + "updates\\", "*")) DeleteFileA(name.c_str());
    RemoveDirectoryA((dir_ + "updates").c_str());
    for (const std::string& name : ListMatchingFiles(dir_, "*")) DeleteFileA(name.c_str());
    RemoveDirectoryA(dir_.c_str());
  }
  bool RunUpdate(const TUpdateServer& server) {
    form_->UpdatePage->UpdateServer = server.Url();
    form_->UpdatePage->actUpdate.Execute();
    return Application().ProcessMessagesUntil([this] { return !form_->UpdatePage->UpdateRunning(); }, 30000);
  }
  std::string Log() const {
    std::string text;
    for (const std::string& entry : form_->UpdatePage->UpdateLog) text += UpdateLogPlainText(entry) + "|";
    return text;
  }

  // A fresh user: the window loads the settings, and other tests of this program
  // store a last check time of their own.
  TUserSandbox user_;
  std::string dir_;
  char previous_[MAX_PATH] = {};
  std::vector<std::string> opened_, questions_;
  int answer_ = IDNO;
};

TEST_F(UpdatePageTest, StartsWithTheDatabaseLinesAndNoCheck) {
  EXPECT_EQ(form_->UpdatePage->DatabaseInfo(TDatabaseKind::Startup).Text(), "v.46000 (2025-12-09) 2 records.");
  EXPECT_EQ(form_->UpdatePage->DatabaseInfo(TDatabaseKind::BHO).Text(), "v.0 (1899-12-30) 0 records.");
  EXPECT_EQ(form_->UpdatePage->labLastCheck->Text(), "You have not updated yet.");
}

TEST_F(UpdatePageTest, OneFileIsDownloadedMergedAndShown) {
  TUpdateServer server;
  ASSERT_TRUE(server.ok());
  WriteDB(server.dir() + "updates\\a.db1", Records("first", 3), "46100");
  ASSERT_TRUE(RunUpdate(server));
  const std::string log = Log();
  EXPECT_NE(log.find("Checking new version...|\nYou have latest version.|\nChecking updates for database...|\na.db1|"
                     "\nUpdating completed : "),
            std::string::npos)
      << log;
  EXPECT_EQ(form_->UpdatePage->DatabaseInfo(TDatabaseKind::Startup).Text(), "v.46100 (2026-03-19) 5 records.");
  EXPECT_EQ(StartupDB.Count(), 5);
  EXPECT_NE(form_->UpdatePage->labLastCheck->Text(), "You have not updated yet.");
  EXPECT_TRUE(form_->UpdatePage->actUpdate.Enabled());
  EXPECT_EQ(form_->UpdatePage->pbUpdates->Max(), 0);
  // The file downloads go through the shared client, after the version check.
  const std::string requests = server.Requests();
  const std::size_t download = requests.find("GET /updates/a.db1 HTTP/1.0\r\n");
  ASSERT_NE(download, std::string::npos) << requests;
  EXPECT_NE(requests.find("Accept-Language: ****", download), std::string::npos);
}

// With the system's check installed, as the program installs it, the page names
// the file no trusted key signed and why; no database line changes.
TEST_F(UpdatePageTest, AFileNoTrustedKeySignedIsNamedAndNothingMerges) {
  UseSignedUpdates(false);
  struct TDefaultAfter {
    ~TDefaultAfter() { SetUpdateSigning({}); }
  } restore;
  TUpdateServer server("", TServerSigning::OtherKey);
  ASSERT_TRUE(server.ok());
  WriteDB(server.dir() + "updates\\a.db1", Records("forged", 3), "46100");
  ASSERT_TRUE(RunUpdate(server));
  const std::string log = Log();
  EXPECT_NE(log.find("\nSignature does not match (the file was changed or signed by an unknown key), moved to "
                     "updates\\rejected\\: a.db1|"),
            std::string::npos)
      << log;
  EXPECT_EQ(form_->UpdatePage->DatabaseInfo(TDatabaseKind::Startup).Text(), "v.46000 (2025-12-09) 2 records.");
  EXPECT_EQ(StartupDB.Count(), 2);
  EXPECT_TRUE(form_->UpdatePage->actUpdate.Enabled());
}

TEST_F(UpdatePageTest, AMergeWaitsForTheRunningScan) {
  TUpdateServer server;
  ASSERT_TRUE(server.ok());
  WriteDB(server.dir() + "updates\\a.db1", Records("first", 3), "46100");
  {
    const TScanInProgress scan;  // a scan reads the databases
    ASSERT_TRUE(RunUpdate(server));
    EXPECT_NE(Log().find("A scan is running: the updates are merged when it ends."), std::string::npos) << Log();
    Application().ProcessMessagesUntil([] { return false; }, 1500);
    EXPECT_EQ(StartupDB.Count(), 2);  // untouched while the scan runs
    EXPECT_TRUE(FileExists(dir_ + "updates\\a.db1"));
  }
  EXPECT_TRUE(Application().ProcessMessagesUntil([] { return StartupDB.Count() == 5; }, 5000));
  EXPECT_EQ(form_->UpdatePage->DatabaseInfo(TDatabaseKind::Startup).Text(), "v.46100 (2026-03-19) 5 records.");
}

TEST_F(UpdatePageTest, AnAnnouncementIsOfferedAndOpenedOnlyForAWebAddress) {
  struct Case {
    std::string address;
    int answer;
    std::vector<std::string> opened;
  };
  const Case cases[] = {{"http://e.org/nb.exe", IDYES, {"http://e.org/nb.exe"}},
                        {"http://e.org/nb.exe", IDNO, {}},
                        {"file:///C:/windows/system32/calc.exe", IDYES, {}},
                        {"C:\\windows\\system32\\calc.exe", IDYES, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    TUpdateServer probe;
    ASSERT_EQ(WriteStringToFile(probe.dir() + "announce.txt", "1501\r\n<b>2026</b>\r\n\r\n" + c.address + "\r\n\r\n"),
              TFileError::None);
    TUpdateServer server("--announce-file " + probe.unixDir() + "/announce.txt");
    ASSERT_TRUE(server.ok());
    opened_.clear();
    questions_.clear();
    answer_ = c.answer;
    ASSERT_TRUE(RunUpdate(server));
    EXPECT_EQ(opened_, c.opened);
    // Asked only where a Yes would open something.
    const bool offered = c.address.rfind("http://", 0) == 0;
    ASSERT_EQ(questions_.size(), offered ? 1u : 0u);
    if (offered) {
      EXPECT_EQ(questions_[0], "New version has been found: Nettlebane v1.5.0.1\r\r" + c.address +
                                   "\r\rDo you want to download it now?");
    }
    // The release date shows as text; the run ended without asking for the list.
    std::string page;
    for (const std::string& entry : form_->UpdatePage->UpdateLog) page += entry;
    EXPECT_NE(page.find("Released: &lt;b&gt;2026&lt;/b&gt;"), std::string::npos) << page;
    EXPECT_EQ(server.Requests().find("updates.php"), std::string::npos);
  }
}

// Update on start-up asks its new-version question over the main window, once
// the window is on screen and drawn, and the start-up scan's timer is armed only
// after the check.
TEST_F(UpdatePageTest, StartupUpdateAsksOnlyOnceTheWindowIsOnScreen) {
  TUpdateServer probe;
  ASSERT_EQ(WriteStringToFile(probe.dir() + "announce.txt", "1501\r\n2026\r\n\r\nhttp://e.org/nb.exe\r\n\r\n"),
            TFileError::None);
  TUpdateServer server("--announce-file " + probe.unixDir() + "/announce.txt");
  ASSERT_TRUE(server.ok());
  DestroyMainWindow();
  CreateMainWindow();  // not shown yet (options_.show is off here)
  form_->AppDir = dir_;
  form_->UpdatePage->UpdateServer = server.Url();
  form_->ScanPage->actStartScan.OnExecute = [](TAction&) {};
  Settings().AutoUpdate = true;
  Settings().ScanOnStartup = true;
  bool visible = false, drawn = false, timerArmed = true;
  form_->Confirm = [&](const std::string& text) {
    questions_.push_back(text);
    visible = IsWindowVisible(form_->Handle()) != FALSE;
    drawn = GetUpdateRect(form_->Handle(), nullptr, FALSE) == FALSE;
    timerArmed = form_->tStartup.Enabled();
    return IDNO;
  };
  form_->Show();
  EXPECT_TRUE(questions_.empty()) << "asked while the window was being shown";
  ASSERT_TRUE(Application().ProcessMessagesUntil([this] { return !questions_.empty() && !form_->UpdatePage->UpdateRunning(); },
                                                 30000));
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_TRUE(visible);
  EXPECT_TRUE(drawn);
  EXPECT_FALSE(timerArmed);
  EXPECT_TRUE(form_->tStartup.Enabled());
  form_->tStartup.SetEnabled(false);
}

TEST_F(UpdatePageTest, AFailedListIsOneRedLineAndTheActionComesBack) {
  TUpdateServer server("--fault updates.php=500");
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(RunUpdate(server));
  ASSERT_FALSE(form_->UpdatePage->UpdateLog.empty());
  EXPECT_EQ(form_->UpdatePage->UpdateLog.back(), "<br><b><font color=red>Error 500 : Internal Server Error</font></b>");
  EXPECT_TRUE(form_->UpdatePage->actUpdate.Enabled());
}

// The list request goes through the client the downloads use: the server's own
// reason phrase, the redirection cap, the receive time-out (shortened here) and
// the check of the body against its Content-Length.
TEST_F(UpdatePageTest, TheListRequestKeepsTheBoundsOfTheDownloads) {
  using namespace std::chrono_literals;
  struct Case {
    std::string fault;
    std::string line;  // the start of the run's last log entry
  };
  const Case cases[] = {
      {"\"updates.php=404:Gone Fishing\"", "Error 404 : Gone Fishing"},
      {"updates.php=redirect:6", "Error 0 : Too many redirections"},
      {"updates.php=stall:30", "Error 0 : "},
      {"updates.php=cut:7", "Error 0 : The answer was cut short (7 of 14 bytes)"},
  };
  DataModuleMain->HttpCli().Limits.receiveTimeout = 1000ms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    TUpdateServer server("--fault " + c.fault);
    ASSERT_TRUE(server.ok());
    WriteDB(server.dir() + "updates\\a.db1", Records("first", 3), "46100");
    WriteDB(server.dir() + "updates\\b.db1", Records("second", 3), "46101");
    const ULONGLONG start = GetTickCount64();
    ASSERT_TRUE(RunUpdate(server));
    EXPECT_LT(GetTickCount64() - start, 15000u);
    ASSERT_FALSE(form_->UpdatePage->UpdateLog.empty());
    EXPECT_EQ(UpdateLogPlainText(form_->UpdatePage->UpdateLog.back()).rfind("\n" + c.line, 0), 0u) << Log();
    EXPECT_EQ(server.Requests().find("GET /updates/"), std::string::npos);
    EXPECT_EQ(StartupDB.Count(), 2);
  }
}

// The proxy of the settings carries every request of the run, the list's too.
TEST_F(UpdatePageTest, EveryRequestGoesThroughTheProxyOfTheSettings) {
  TUpdateServer origin;
  TUpdateServer proxy;
  ASSERT_TRUE(origin.ok() && proxy.ok());
  WriteDB(origin.dir() + "updates\\a.db1", Records("first", 3), "46100");
  Settings().SetUseProxy(true);
  Settings().SetProxyAddr("127.0.0.1");
  Settings().SetProxyPort(std::to_string(proxy.port()));
  const bool ran = RunUpdate(origin);
  Settings().SetProxyAddr("");
  Settings().SetProxyPort("");
  Settings().SetUseProxy(false);
  ASSERT_TRUE(ran);
  EXPECT_EQ(StartupDB.Count(), 5) << Log();
  const std::string proxied = proxy.Requests();
  for (const std::string& path : {std::string("check_ver.php?"), std::string("updates.php?"), std::string("updates/a.db1")}) {
    EXPECT_NE(proxied.find("GET " + origin.Url(path)), std::string::npos) << path << "\n" << proxied;
  }
}

}  // namespace
