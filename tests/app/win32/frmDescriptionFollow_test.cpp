// The description window acts on the item it shows, whatever happens to the
// removal engine's list while it is open: a question answered No, a removal of
// another row, a new scan started from outside (the start-up timer, a command),
// also while its question is on screen. Under Wine with the real main window as
// the application's main form, a real scan of the prepared prefix, the real
// removal routines (quarantine in a throw-away folder) and the real message
// boxes, answered by the driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/win32/frmDescription.h"
#include "removal/win32/uRemovalRoutines.h"
#include "support/uMainWindowTest.h"
#include "uDescriptionDriver.h"
#include "util/uUtils.h"

using namespace describe_test;

namespace {

bool RunValueExists(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kPrefixRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  const bool found = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return found;
}

class DescriptionFollowTest : public TMainWindowTest {
protected:
  void SetUp() override {
    CreateMainWindow();
    // As in the program: boxes without an owner of their own go to the main form.
    Application().SetMainForm(form_.get());
    quarantine_ = GetTempDir() + "nb-follow-quarantine\\";
    InstallRemovalRoutines(MalwareCollector(), {quarantine_, [](const std::string&) {}});
    MalwareCollector().OnRemoved = [this](const TUnitInfo& item, bool done, const std::string&) {
      if (done) removed_.push_back(item.Name);
    };
    form_->Confirm = [](const std::string&) { return IDYES; };
  }
  void TearDown() override {
    MalwareCollector().OnRemoved = nullptr;
    Application().SetMainForm(nullptr);
    DestroyMainWindow();
    std::error_code ignored;
    std::filesystem::remove_all(PathOfText(quarantine_), ignored);
    EXPECT_FALSE(DescriptionShown);
  }
  // The results row of the startup entry of that name; -1 when none lists it.
  int RowNamed(const std::string& name) {
    for (int row = 0; row < Page().lvMalware->Count(); ++row)
      if (Page().RowItem(row)->Name == name && Page().RowItem(row)->Kind == ukStartup) return row;
    return -1;
  }
  // Opens the window as the scan page does for a row; later scans open none.
  int Open(const std::string& name) {
    const int row = RowNamed(name);
    EXPECT_GE(row, 0) << name;
    if (row < 0) return -1;
    return RealShowDescription(*Page().RowItem(row));
  }
  std::string Footer() { return FormDescription ? FormDescription->labBottom->Text() : std::string(); }

  std::string quarantine_;
  std::vector<std::string> removed_;
};

// The reported fault, step by step: No to the question; the main window must stay
// disabled. Another row goes behind the window's back; the window follows it.
// Remove then removes the item on screen, after asking, and nothing else.
TEST_F(DescriptionFollowTest, RemovesOnlyTheItemItShowsAfterNoAndARemovalBehindIt) {
  const TPreparedPrefix prefix;
  ASSERT_TRUE(RunScan());
  ASSERT_GE(RowNamed("Notepad"), 0);
  ASSERT_LT(Page().EntryIndexOfRow(RowNamed("Notepad")), Page().EntryIndexOfRow(RowNamed(kPrefixUnknownName)))
      << "the removal behind the window must be of an earlier entry";
  const int count = MalwareCollector().Count();
  const int shown = Page().EntryIndexOfRow(RowNamed(kPrefixUnknownName));

  TDescriptionDriver driver;
  bool mainEnabledAfterNo = true;
  std::string footerBefore, footerAfter, captionAfter;
  driver.Then([&](TFormDescription& form) {
    footerBefore = Footer();
    form.actClean.Execute();  // answered No
    Application().ProcessMessages();
    mainEnabledAfterNo = IsWindowEnabled(form_->Handle()) != FALSE;
    return true;
  });
  driver.Answer("Confirmation", IDNO);
  driver.Then([&](TFormDescription&) {
    // What a user could do had the main window been left enabled.
    Page().lvMalware->Select(RowNamed("Notepad"));
    Page().actRemoveCurent.Execute();
    Application().Idle();
    footerAfter = Footer();
    captionAfter = FormDescription ? FormDescription->labCaption->Text() : std::string();
    return true;
  });
  driver.Then([&](TFormDescription& form) {
    form.actClean.Execute();  // answered Yes
    return true;
  });
  driver.Answer("Confirmation", IDYES);
  driver.ThenEscape();
  Open(kPrefixUnknownName);

  EXPECT_TRUE(driver.StepsDone());
  EXPECT_TRUE(driver.AnswersDone());
  EXPECT_FALSE(mainEnabledAfterNo);
  ASSERT_EQ(driver.BoxOwners.size(), 2u);
  for (std::size_t i = 0; i < driver.BoxOwners.size(); ++i) {
    EXPECT_NE(driver.BoxOwners[i], form_->Handle()) << "box " << i << " owned by the main window";
    EXPECT_FALSE(driver.MainEnabledUnderBox[i]) << "box " << i;
  }
  const std::string question = std::string("Do you really want to delete \"") + kPrefixUnknownName + "\" from your system?";
  EXPECT_EQ(driver.BoxTexts, (std::vector<std::string>{question, question}));
  EXPECT_EQ(footerBefore, "Item " + std::to_string(shown + 1) + " of " + std::to_string(count));
  EXPECT_EQ(footerAfter, "Item " + std::to_string(shown) + " of " + std::to_string(count - 1));
  EXPECT_EQ(captionAfter, kPrefixUnknownName);
  EXPECT_EQ(removed_, (std::vector<std::string>{"Notepad", kPrefixUnknownName}));
  EXPECT_FALSE(RunValueExists(kPrefixUnknownName));
  EXPECT_FALSE(RunValueExists("Notepad"));
  EXPECT_TRUE(RunValueExists(kPrefixThreatName));
  EXPECT_TRUE(RunValueExists("SysTray Helper"));
  EXPECT_EQ(RowNamed(kPrefixUnknownName), -1);
  EXPECT_GE(RowNamed(kPrefixThreatName), 0);
  EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
}

// A new scan empties the list under the window: while its question is open (the
// answer Yes then removes nothing), and while it only shows an item. Either way
// the window closes by itself and never acts on what it showed before.
TEST_F(DescriptionFollowTest, ANewScanStartedFromOutsideClosesItAndRemovesNothing) {
  const TPreparedPrefix prefix;
  ASSERT_TRUE(RunScan());
  for (const bool underTheQuestion : {true, false}) {
    SCOPED_TRACE(underTheQuestion ? "while the question is open" : "while an item is shown");
    TDescriptionDriver driver;
    bool cleaned = false;
    const auto rescan = [this] {
      Page().StartScan();  // as the start-up timer or F5 would
    };
    driver.Then([&](TFormDescription& form) {
      if (underTheQuestion) {
        form.actClean.Execute();
        cleaned = true;
      } else {
        rescan();
      }
      return true;
    });
    if (underTheQuestion) driver.Answer("Confirmation", IDYES, rescan);
    Open(kPrefixUnknownName);
    EXPECT_FALSE(driver.ClosedByDriver) << "the window stayed open on an entry that is gone";
    EXPECT_FALSE(DescriptionShown);
    EXPECT_TRUE(driver.AnswersDone());
    EXPECT_EQ(cleaned, underTheQuestion);
    EXPECT_TRUE(removed_.empty());
    EXPECT_TRUE(RunValueExists(kPrefixUnknownName));
    EXPECT_TRUE(RunValueExists(kPrefixThreatName));
    ASSERT_TRUE(WaitForScanEnd());
    EXPECT_GE(RowNamed(kPrefixUnknownName), 0) << "the new scan lists it again";
  }
}

}  // namespace
