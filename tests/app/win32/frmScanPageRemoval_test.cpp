// The scan page's Remove and Remove All Threats with the real removal routines
// against a real scan of the prefix scripts/threat-prefix.sh prepares (threats
// of all four kinds). Runs only in that throw-away prefix
// (tests/removal/threat_prefix_test.sh sets NB_THREAT_PREFIX): Remove All
// Threats closes the browsers and the shell, which the prefix the other
// windowed tests share must keep.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/win32/dmMain.h"
#include "app/win32/frmMain.h"
#include "removal/uMalwareCollector.h"
#include "removal/win32/uQuarantineStore.h"
#include "removal/win32/uRemovalRoutines.h"
#include "settings/uSettings.h"
#include "support/uMainWindowTest.h"
#include "support/uTestPaths.h"
#include "util/uUtils.h"
#include "util/win32/uRegistry.h"
#include "widgets/win32/uApplication.h"

namespace {

// Where this test's removals keep their copies; the script restores them from there.
constexpr char kQuarantineDir[] = "C:\\NbWindowQuarantine\\";

class ScanPageRemoval : public TMainWindowTest {
protected:
  void SetUp() override {
    if (!std::getenv("NB_THREAT_PREFIX")) GTEST_SKIP() << "runs only in the prepared threat prefix";
    // Stored before the window loads the settings: in a fresh prefix the
    // defaults would start a scan of its own half a second after the window
    // shows. Load first creates the settings key the setters write into.
    Settings().Load();
    Settings().SetScanOnStartup(false);
    Settings().SetAutoUpdate(false);
    Settings().SetAutoLog(false);
    TMainWindowTest::SetUp();
    form_->Confirm = [this](const std::string& text) {
      questions_.push_back(text);
      return IDYES;
    };
    InstallRemovalRoutines(MalwareCollector(), {kQuarantineDir, [this](const std::string& text) {
                                                  notices_.push_back(text);
                                                }});
  }
  // The rows as "status kind name", in list order.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int row = 0; row < form_->ScanPage->lvMalware->Count(); ++row) {
      const TUnitInfo* item = form_->ScanPage->RowItem(row);
      rows.push_back(std::string(UnitStatusNames[item->Status]) + " " + UnitKindNames[item->Kind] + " " + item->Name);
    }
    return rows;
  }
  int Find(const std::string& row) {
    const std::vector<std::string> rows = Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == row) return static_cast<int>(i);
    return -1;
  }

  std::vector<std::string> questions_, notices_;
};

TEST_F(ScanPageRemoval, RemoveAndRemoveAllThreatsLeaveNoThreatOfTheirKinds) {
  ASSERT_TRUE(RunScan());
  // What the page shows, for a failure's message.
  std::string listed = form_->ScanPage->ProgressBarScan->Text() + " / " + form_->ScanPage->ItemsScannedText + "\n";
  for (const TSkippedPlace& place : form_->ScanPage->LastSkipped) listed += place.Place + ": " + place.Message + "\n";
  for (const std::string& row : Rows()) listed += row + "\n";
  for (const char* row : {"Threat Startup WinLogon Loader", "Threat Startup Sample", "Threat BHO Home Page Keeper",
                          "Threat ActiveX Nettlebane test server", "Threat Service NbSampleSvc",
                          "Secure Startup Notepad", "Secure BHO Browser Link Helper"})
    ASSERT_GE(Find(row), 0) << row << " among\n" << listed;

  // Remove, one row: the startup threat of the machine's Run key, then our service.
  for (const char* row : {"Threat Startup Sample", "Threat Service NbSampleSvc"}) {
    form_->ScanPage->lvMalware->Select(Find(row));
    form_->ScanPage->actRemoveCurent.Execute();
    EXPECT_EQ(Find(row), -1) << row << ": " << MalwareCollector().LastOutcome;
  }
  TRegKey run = OpenRegKey(kRegLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  EXPECT_TRUE(run && !RegValueExists(run.get(), "Sample"));
  run.reset();
  EXPECT_FALSE(OpenRegKey(kRegLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\NbSampleSvc"));
  EXPECT_EQ(questions_.size(), 2u);

  // Remove All Threats, pressed on the strip: every remaining threat of the
  // startup, helper object and ActiveX kinds goes, and a new scan starts by itself.
  Application().Idle();
  ASSERT_TRUE(form_->ScanPage->actRemove.Enabled());
  const HWND removeButton = form_->ScanPage->btnRemove->Handle();
  ASSERT_TRUE(IsWindowVisible(removeButton) && IsWindowEnabled(removeButton));
  SendMessageA(removeButton, BM_CLICK, 0, 0);
  EXPECT_TRUE(form_->ScanPage->Scanning);
  ASSERT_TRUE(WaitForScanEnd());
  for (const std::string& row : Rows()) {
    for (const char* kind : {"Threat Startup ", "Threat BHO ", "Threat ActiveX "})
      EXPECT_NE(row.rfind(kind, 0), 0u) << row;
  }
  EXPECT_GE(Find("Secure Startup Notepad"), 0) << "ordinary items stay";
  EXPECT_GE(Find("Secure BHO Browser Link Helper"), 0);
  for (const char* file : {"C:\\NbThreats\\hpkeeper.dll", "C:\\NbThreats\\nbsample.dll"})
    EXPECT_FALSE(FileExists(file)) << file;
  EXPECT_TRUE(notices_.empty());
  // One copy per removal: the two single ones, the other startup value, a server and a helper object.
  EXPECT_EQ(ListQuarantine(kQuarantineDir).size(), 5u);
}

}  // namespace
