// The quarantine window with its real handlers under Wine: entries made by a
// real removal with its quarantine copy, restored through the Restore button.
#include "app/win32/frmQuarantine.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "removal/win32/uQuarantineStore.h"
#include "removal/win32/uRemovalRoutines.h"
#include "support/uForgedEntry.h"
#include "util/uRegRoots.h"
#include "util/uUtils.h"
#include "util/win32/uHandles.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uWideText.h"

namespace {

// Appends the process id so that test processes running side by side get their own temp directory
// and registry key. For example, the tag "QWindowRun" with process id 4242 becomes
// "QWindowRun-4242".
std::string Unique(const std::string& tag) { return tag + "-" + std::to_string(GetCurrentProcessId()); }

// Each test gets a fresh per-process key under HKCU holding the values First and Second, plus a
// quarantine directory in the temp folder. Removals copy into that directory, and TearDown deletes
// both the key and the directory.
class QuarantineWindow : public ::testing::Test {
protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The trailing backslash matters because the tests build entry paths as dir_ + id + "\\" +
    // file name.
    dir_ = WideToUtf8(temp) + Unique("nbquarantine-window") + "\\";
    run_ = "Software\\NettlebaneTests\\" + Unique("QWindowRun");
    TRegKey key;
    RegCreateKeyExW(HKEY_CURRENT_USER, Utf8ToWide(run_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                    nullptr);
    // Each value's data is L"x.exe": 5 characters plus the terminator make 6 wide characters,
    // which is the 12 bytes passed.
    for (const wchar_t* name : {L"First", L"Second"})
      RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x.exe"), 12);
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, Utf8ToWide(run_).c_str());
    std::error_code ignored;
    // The error_code overload keeps remove_all from throwing when the directory is missing or
    // cannot be removed.
    std::filesystem::remove_all(PathOfText(dir_), ignored);
  }
  // Removes one value of the fixture key through the real startup routine, with dir_ as the
  // quarantine directory. Because this helper returns void, a failed ASSERT only leaves the
  // helper, and its outcome text is printed.
  void Remove(const std::string& name) {
    TUnitInfo item;
    item.Kind = ukStartup;
    item.Name = name;
    item.RootKey = kRegCurrentUser;
    item.RegKey = run_;
    std::string outcome;
    ASSERT_TRUE(RemoveStartupItem(item, outcome, {dir_, nullptr})) << outcome;
    Sleep(1100);  // ids carry the second: the two entries sort by removal
  }
  bool ValueThere(const std::string& name) {
    // Returns false both when the key cannot be opened and when the value is absent.
    TRegKey key = OpenRegKey(kRegCurrentUser, run_);
    return key && RegValueExists(key.get(), name);
  }
  std::string dir_, run_;
};

// Second is removed after First, so its id is newer and it lands on row 0.
TEST_F(QuarantineWindow, ListsNewestFirstAndRestoresTheSelectedEntry) {
  Remove("First");
  Remove("Second");
  TFormQuarantine form(nullptr, dir_);
  std::vector<std::string> errors;
  form.OnError = [&errors](const std::string& text) { errors.push_back(text); };
  ASSERT_EQ(form.lvEntries->Count(), 2);
  EXPECT_EQ(form.lvEntries->Text(0, qcName), "Second");
  EXPECT_EQ(form.lvEntries->Text(1, qcName), "First");
  EXPECT_EQ(form.lvEntries->Text(1, qcState), "quarantined");
  EXPECT_EQ(form.lvEntries->Text(1, qcRemoval), "Startup");
  EXPECT_FALSE(form.btnRestore->Enabled()) << "nothing selected";

  // Row 1 is First. Only its value is written back, while Second stays removed.
  form.lvEntries->Select(1);
  EXPECT_TRUE(form.btnRestore->Enabled());
  form.btnRestore->Click();
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(ValueThere("First"));
  EXPECT_FALSE(ValueThere("Second"));
  EXPECT_EQ(form.lvEntries->Text(1, qcState), "restored");
  EXPECT_EQ(form.lvEntries->Selected(), 1) << "the restored entry stays selected";
  EXPECT_FALSE(form.btnRestore->Enabled()) << "restored already";

  // An entry whose manifest vanished meanwhile reports why and leaves the list.
  form.lvEntries->Select(0);
  // Deletes the manifest file of row 0, which is Second, inside its entry's folder under dir_.
  std::filesystem::remove(PathOfText(dir_ + form.lvEntries->Text(0, qcId) + "\\" + kManifestName));
  form.btnRestore->Click();
  // The failed restore reports through OnError exactly once.
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(form.lvEntries->Count(), 1) << "an entry without its manifest is no longer listed";
  EXPECT_FALSE(ValueThere("Second"));
}

// OnConfirm returns whatever agree holds, so the same Delete click is first refused and then
// accepted.
TEST_F(QuarantineWindow, DeleteRemovesTheSelectedEntryOnlyWhenTheUserAgrees) {
  Remove("First");
  Remove("Second");
  TFormQuarantine form(nullptr, dir_);
  std::vector<std::string> errors, questions;
  bool agree = false;
  form.OnError = [&errors](const std::string& text) { errors.push_back(text); };
  form.OnConfirm = [&](const std::string& question) {
    questions.push_back(question);
    return agree;
  };
  EXPECT_FALSE(form.btnDelete->Enabled()) << "nothing selected";
  form.lvEntries->Select(1);  // "First"
  ASSERT_TRUE(form.btnDelete->Enabled());
  form.btnDelete->Click();
  ASSERT_EQ(questions.size(), 1u);
  // The question names the entry in double quotes.
  EXPECT_NE(questions[0].find("\"First\""), std::string::npos) << questions[0];
  EXPECT_EQ(form.lvEntries->Count(), 2) << "the user said no";

  agree = true;
  form.btnDelete->Click();
  ASSERT_EQ(form.lvEntries->Count(), 1);
  EXPECT_EQ(form.lvEntries->Text(0, qcName), "Second");
  // ListQuarantine reads the directory itself, so this confirms the entry's files are gone, not
  // just its row.
  EXPECT_EQ(ListQuarantine(dir_).size(), 1u);
  EXPECT_FALSE(ValueThere("First")) << "deleting an entry restores nothing";
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(form.btnDelete->Enabled()) << "the deleted entry's row is gone, nothing selected";
}

// A hand-written entry (no seal) among genuine ones: listed as unverified,
// Restore tells why it is refused and writes nothing, Delete removes it.
TEST_F(QuarantineWindow, AForgedEntryIsListedUnverifiedAndRefused) {
  Remove("First");
  TQuarantineEntry forged;
  // The year 2000 in the id makes it older than the real removal, so it sorts to the last row.
  forged.Id = "20000101-000000-1";
  forged.When = "2000-01-01 00:00:00";
  forged.Removal = "Startup";
  forged.Name = "Startup Notepad";
  const std::wstring command = L"C:\\windows\\notepad.exe";
  // The value's data is the raw bytes of the wide command including its terminator: (size + 1) *
  // sizeof(wchar_t).
  forged.Keys.push_back({kRegCurrentUser, run_, false,
                         {{"Forged", REG_SZ, std::string(reinterpret_cast<const char*>(command.c_str()),
                                                         (command.size() + 1) * sizeof(wchar_t))}}});
  ASSERT_TRUE(WriteForgedEntry(dir_, forged, {}));

  TFormQuarantine form(nullptr, dir_);
  std::vector<std::string> errors;
  form.OnError = [&errors](const std::string& text) { errors.push_back(text); };
  ASSERT_EQ(form.lvEntries->Count(), 2);
  EXPECT_EQ(form.lvEntries->Text(1, qcId), forged.Id) << "the oldest last";
  EXPECT_EQ(form.lvEntries->Text(1, qcState), "unverified");
  EXPECT_EQ(form.lvEntries->Text(0, qcState), "quarantined");

  form.lvEntries->Select(1);
  EXPECT_TRUE(form.btnRestore->Enabled()) << "Restore says why it refuses";
  form.btnRestore->Click();
  ASSERT_EQ(errors.size(), 1u);
  // Using rfind with position 0 checks that the error text starts with this prefix; anything after
  // it is allowed.
  EXPECT_EQ(errors[0].rfind("Cannot restore " + forged.Id + ": entry " + forged.Id +
                                " is not authenticated by this machine's quarantine key: it has no manifest.mac",
                            0),
            0u)
      << errors[0];
  EXPECT_FALSE(ValueThere("Forged"));

  // Agrees to every question so that Delete goes ahead on the forged entry.
  form.OnConfirm = [](const std::string&) { return true; };
  form.lvEntries->Select(1);
  form.btnDelete->Click();
  ASSERT_EQ(form.lvEntries->Count(), 1);
  EXPECT_EQ(form.lvEntries->Text(0, qcName), "First");
  // Still a single error, because deleting the forged entry reported nothing new.
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
