// Scan logs and the History Files page of the real main window under Wine: logs
// written by real scans through the window's own finish handler and read back,
// and the history list built from prepared folders. Each test runs as a fresh
// user (HKEY_CURRENT_USER redirected) with its own program folder for "logs".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/uBHODB.h"
#include "reports/uHistory.h"
#include "support/uMainWindowTest.h"
#include "support/uRunProcess.h"
#include "support/uTestPaths.h"
#include "support/uUserSandbox.h"
#include "update/win32/uAppInfo.h"
#include "util/uUtils.h"

namespace {

// Allocates one byte more than the reported length because GetWindowTextA counts the terminating
// NUL in the buffer size, then shrinks to the count it returns; "abc" gives a 4-byte buffer, a
// return of 3 and a 3-character string.
std::string EditText(HWND edit) {
  std::string text(static_cast<size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowTextA(edit, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Every line gets CR LF, the last one too, so {"a", "b"} becomes "a\r\nb\r\n" and an empty list
// gives an empty string.
std::string LogText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A log as the program writes it, with the given item blocks (5 lines each).
std::string LogWith(const std::vector<std::string>& blocks) {
  std::vector<std::string> lines = {"Nettlebane 9.9", "", "Database information:", "", "  BHO module: x",
                                    "  ActiveX module: x", "  Startup module: x", "  IE plugin module: x",
                                    "  Service module: x", "", "Items Scanned: 12", "", "Found Items:", ""};
  lines.insert(lines.end(), blocks.begin(), blocks.end());
  return LogText(lines);
}

// Each test gets its own program folder, and the window's AppDir, Clock and history OpenFile are
// replaced, so log names come from clock_ and a double click only records the path in opened_.
class MainLogsTest : public TMainWindowTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(user_.ok());
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps concurrent test processes apart; process 4242 uses
    // "<temp>nb-app-4242\".
    appDir_ = std::string(temp) + "nb-app-" + std::to_string(GetCurrentProcessId()) + "\\";
    // Clears whatever an earlier run with the same process id left behind.
    RemoveTree();
    ASSERT_TRUE(CreateDirectories(appDir_ + "logs\\"));
    CreateMainWindow();
    form_->AppDir = appDir_;
    // The lambda reads clock_ at each call, so a test that assigns clock_ renames the next log;
    // the default time gives "2008-03-07 [09-05-02]".
    form_->Clock = [this] { return clock_; };
    form_->HistoryPage->OpenFile = [this](const std::string& path) { opened_.push_back(path); };
  }
  void TearDown() override {
    DestroyMainWindow();
    RemoveTree();
  }
  void RemoveTree() {
    std::error_code ec;
    // The error_code overload keeps a missing folder or a failed removal from throwing.
    std::filesystem::remove_all(appDir_, ec);
  }
  std::string Logs() { return appDir_ + "logs\\"; }
  void Put(const std::string& name, const std::string& text) {
    // An ASSERT here ends only this helper, not the calling test, as gtest fatal failures do in
    // subroutines.
    ASSERT_EQ(WriteStringToFile(Logs() + name, text), TFileError::None);
  }
  THistoryPage& History() { return *form_->HistoryPage; }
  HWND HistoryList() { return History().lvHistory->ListHandle(); }
  // Searches column 0 by caption and returns -1 when no row matches, which tests use to prove a
  // name is absent.
  int Row(const std::string& caption) {
    for (int row = 0; row < History().lvHistory->Count(); ++row)
      if (ItemText(HistoryList(), row, 0) == caption) return row;
    return -1;
  }
  std::string ShownText() { return EditText(History().EmbeddedWB1->EditHandle()); }

  TUserSandbox user_;
  std::string appDir_;
  TLogClock clock_{2008, 3, 7, 9, 5, 2};
  std::vector<std::string> opened_;
};

}  // namespace

TEST_F(MainLogsTest, RealScanWritesItsLogAndTheHistoryShowsIt) {
  // Kept alive for the whole test; the scan below is expected to find an item named
  // kPrefixThreatName.
  const TPreparedPrefix prefix;
  Settings().AutoLog = true;
  ASSERT_TRUE(RunScan());
  // clock_ 2008, 3, 7, 9, 5, 2 becomes the date with dashes and the time in brackets with dashes.
  const std::string path = Logs() + "2008-03-07 [09-05-02].log";
  const TReadFileResult file = ReadFileToString(path);
  ASSERT_TRUE(file.ok()) << path;
  const std::vector<std::string> lines = SplitLines(file.data);
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[0], "Nettlebane " + AppInfo().ProductVersion);
  EXPECT_EQ(lines[4], "  BHO module: " + BHODB.InfoText());
  EXPECT_EQ(lines[10], form_->ScanPage->ItemsScannedText);
  // Guards the equality above, which would also hold if both texts were empty.
  EXPECT_NE(form_->ScanPage->ItemsScannedText, "");
  EXPECT_EQ(lines[12], "Found Items:");
  // Every line ends with CR LF, the last one too.
  EXPECT_TRUE(file.data.ends_with("\r\n"));
  size_t crlf = 0;
  // Counts CR LF pairs, stepping two past each; "a\r\nb\r\n" gives 2, so a count equal to the line
  // count means every line ended with CR LF.
  for (size_t at = file.data.find("\r\n"); at != std::string::npos; at = file.data.find("\r\n", at + 2)) ++crlf;
  EXPECT_EQ(crlf, lines.size());

  // One block per row, in the list's order.
  const int rows = form_->ScanPage->lvMalware->Count();
  // Fourteen header lines plus five per listed row; three rows would mean 29 lines.
  ASSERT_EQ(lines.size(), 14u + 5u * static_cast<size_t>(rows));
  bool threatSeen = false;
  for (int row = 0; row < rows; ++row) {
    // Row 2's block starts at 14 + 5 * 2 = 24: kind, name, file name, description (the file name
    // when the description is empty), then a blank line.
    const size_t at = 14 + 5 * static_cast<size_t>(row);
    const TUnitInfo* item = form_->ScanPage->RowItem(row);
    ASSERT_TRUE(item);
    EXPECT_EQ(lines[at + 1], item->Name);
    EXPECT_EQ(lines[at + 2], item->FileName);
    EXPECT_EQ(lines[at + 3], item->Description.empty() ? item->FileName : item->Description);
    EXPECT_EQ(lines[at + 4], "");
    if (item->Name == kPrefixThreatName) {
      EXPECT_EQ(lines[at], "Threat Startup");
      threatSeen = true;
    }
  }
  EXPECT_TRUE(threatSeen);

  // The history was reloaded: the log is listed, red, and shown.
  ASSERT_EQ(History().lvHistory->Count(), 1);
  // The scan's finish handler reloaded the list, so the log's name, application line and result
  // line are shown, with the threat marker 'X'.
  EXPECT_EQ(ItemText(HistoryList(), 0, hcDateTime), "2008-03-07 [09-05-02]");
  EXPECT_EQ(ItemText(HistoryList(), 0, hcApplication), lines[0]);
  EXPECT_EQ(ItemText(HistoryList(), 0, hcResult), lines[10]);
  EXPECT_EQ(History().RowEntry(0)->Marker, 'X');
  EXPECT_TRUE(History().pnlHistoryDesc->Visible());
  EXPECT_NE(ShownText().find("Found Items:"), std::string::npos);

  // A second scan in the same second keeps the first log.
  ASSERT_TRUE(RunScan());
  // Same clock second: the first file is unchanged and the new one gets " (2)"; its row follows at
  // index 1.
  EXPECT_EQ(ReadFileToString(path).data, file.data);
  EXPECT_TRUE(FileExists(Logs() + "2008-03-07 [09-05-02] (2).log"));
  ASSERT_EQ(History().lvHistory->Count(), 2);
  EXPECT_EQ(ItemText(HistoryList(), 1, hcDateTime), "2008-03-07 [09-05-02] (2)");

  // With AutoLog off nothing is written.
  Settings().AutoLog = false;
  // A time no earlier scan used, so the file checked below can only come from the next scans.
  clock_ = {2008, 12, 31, 23, 59, 59};
  ASSERT_TRUE(RunScan());
  EXPECT_FALSE(FileExists(Logs() + "2008-12-31 [23-59-59].log"));
  Settings().AutoLog = true;
  ASSERT_TRUE(RunScan());
  EXPECT_TRUE(FileExists(Logs() + "2008-12-31 [23-59-59].log"));
}

TEST_F(MainLogsTest, TheWindowAndTheConsoleScannerWriteTheSameLog) {
  // nbscan runs as the prefix's real user: both scans read that user's keys.
  // Its entry runs alone, so no other test changes a scanned key in between.
  user_.Lift();
  struct TRestore {
    TUserSandbox& user;
    ~TRestore() { user.Restore(); }
  } restore{user_};
  const TPreparedPrefix prefix;
  Settings().AutoLog = true;
  ASSERT_TRUE(RunScan());
  const TReadFileResult windowLog = ReadFileToString(Logs() + "2008-03-07 [09-05-02].log");
  ASSERT_TRUE(windowLog.ok());
  const std::string consoleLogs = appDir_ + "console\\";
  const TProcessResult run =
      RunProcess("\"" + BuildPath("src/nbscan.exe") + "\" --no-wait --csv --log \"" + consoleLogs + "\"");
  // Only an exit code of 0xFFFFFFFF fails this check; any other exit code passes it.
  ASSERT_NE(run.exitCode, 0xFFFFFFFFu) << run.out;
  std::vector<std::string> written;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(consoleLogs))
    written.push_back(entry.path().string());
  // Exactly one file in the console folder; its name is not compared because each name is the time
  // it was written.
  ASSERT_EQ(written.size(), 1u) << run.out;
  // Only the names differ: each is the time it was written.
  EXPECT_EQ(ReadFileToString(written[0]).data, windowLog.data);
}

TEST_F(MainLogsTest, MissingOrUnwritableLogsFolder) {
  // The folder is made when missing.
  RemoveTree();
  Settings().AutoLog = true;
  ASSERT_TRUE(RunScan());
  EXPECT_TRUE(FileExists(Logs() + "2008-03-07 [09-05-02].log"));
  // A file where the folder should be: no log, no message, the history still reloads.
  RemoveTree();
  ASSERT_TRUE(CreateDirectories(appDir_));
  // A plain file named "logs" stands where the folder belongs, so no log can be written.
  ASSERT_EQ(WriteStringToFile(appDir_ + "logs", "not a folder"), TFileError::None);
  ASSERT_TRUE(RunScan());
  EXPECT_EQ(History().lvHistory->Count(), 0);
  // rfind at position 0 tests that the text starts with "Scan completed".
  EXPECT_EQ(form_->ScanPage->ProgressBarScan->Text().rfind("Scan completed", 0), 0u);
}

TEST_F(MainLogsTest, HistoryListsMarksAndShowsEveryKindOfLog) {
  struct Case {
    const char* name;
    std::string text;
    const char* application;
    const char* result;
    char marker;
    COLORREF back, textColor;
  };
  // Each marker has a text colour and a lighter back colour: 'L' green, 'S' olive, 'X' red.
  const COLORREF red = RGB(0xFF, 0, 0), olive = RGB(0x80, 0x80, 0), green = RGB(0, 0x80, 0);
  const COLORREF redBack = RGB(0xFF, 0xEE, 0xEE), oliveBack = RGB(0xFF, 0xFF, 0xEE), greenBack = RGB(0xEE, 0xFF, 0xEE);
  std::string ten, eleven;
  for (int i = 1; i <= 11; ++i) (i <= 10 ? ten : eleven) += "l" + std::to_string(i) + "\r\n";
  eleven = ten + eleven;
  const Case cases[] = {
      {"2008-01-01 [00-00-01]", LogWith({}), "Nettlebane 9.9", "Items Scanned: 12", 'L', greenBack, green},
      {"2008-01-01 [00-00-02]", LogWith({"Suspicious BHO", "n", "f", "d", ""}), "Nettlebane 9.9",
       "Items Scanned: 12", 'S', oliveBack, olive},
      {"2008-01-01 [00-00-03]", LogWith({"Threat Service", "n", "f", "d", ""}), "Nettlebane 9.9",
       "Items Scanned: 12", 'X', redBack, red},
      {"2008-01-01 [00-00-04]", LogWith({"Secure BHO", "n", "f", "Malware cleaner", ""}), "Nettlebane 9.9",
       "Items Scanned: 12", 'X', redBack, red},
      {"2008-01-01 [00-00-05]", ten, "", "", 'L', greenBack, green},
      {"2008-01-01 [00-00-06]", eleven, "l1", "l11", 'L', greenBack, green},
  };
  for (const Case& c : cases) Put(std::string(c.name) + ".log", c.text);
  // A folder whose name ends in ".log" must not become a row.
  ASSERT_TRUE(CreateDirectories(Logs() + "x.log"));
  form_->LoadHistory();

  ASSERT_EQ(History().lvHistory->Count(), static_cast<int>(std::size(cases)));  // the folder x.log is not listed
  EXPECT_EQ(Row("x"), -1);
  for (const Case& c : cases) {
    const int row = Row(c.name);
    ASSERT_GE(row, 0) << c.name;
    EXPECT_EQ(ItemText(HistoryList(), row, hcApplication), c.application) << c.name;
    EXPECT_EQ(ItemText(HistoryList(), row, hcResult), c.result) << c.name;
    EXPECT_EQ(History().RowEntry(row)->Path, Logs() + c.name + ".log");
    EXPECT_EQ(History().RowEntry(row)->Marker, c.marker) << c.name;
    // Simulates the item-prepaint stage for this row; CustomDraw fills in the colours checked
    // below.
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    History().lvHistory->CustomDraw(draw);
    EXPECT_EQ(draw.clrTextBk, c.back) << c.name;
    EXPECT_EQ(draw.clrText, c.textColor) << c.name;
  }
  // The last row is selected and its log shown in the pane.
  const int last = History().lvHistory->Count() - 1;
  EXPECT_EQ(History().lvHistory->Selected(), last);
  EXPECT_TRUE(History().pnlHistoryDesc->Visible());
  EXPECT_TRUE(History().Splitter2->Visible());
  EXPECT_EQ(History().pnlHistoryDesc->Height(), kHistoryPaneHeight);
  EXPECT_EQ(History().EmbeddedWB1->Html(), HistoryLogHtml(eleven));
  EXPECT_TRUE(History().actClearHistory.Enabled());

  // Double click opens the selected log; a log removed meanwhile is not opened.
  History().lvHistoryDblClick();
  ASSERT_FALSE(opened_.empty());
  EXPECT_EQ(opened_.back(), Logs() + cases[5].name + ".log");
  opened_.clear();
  // The row stays listed but its file is gone, so the second double click opens nothing.
  DeleteFileNamed(Logs() + cases[5].name + ".log");
  History().lvHistoryDblClick();
  EXPECT_TRUE(opened_.empty());
}

TEST_F(MainLogsTest, HostileLogIsShownAsText) {
  const std::string hostile =
      LogWith({"Threat BHO", "<b>bold</b><a href=\"http://evil.example/\">click</a>", "f", "&lt;", ""});
  Put("2008-01-01 [00-00-01].log", hostile);
  form_->LoadHistory();
  ASSERT_EQ(History().lvHistory->Count(), 1);
  const std::string shown = ShownText();
  EXPECT_NE(shown.find("<b>bold</b><a href=\"http://evil.example/\">click</a>"), std::string::npos) << shown;
  EXPECT_NE(shown.find("&lt;"), std::string::npos);
  EXPECT_TRUE(History().EmbeddedWB1->Links().empty());
}

TEST_F(MainLogsTest, ClearHistoryDeletesOnlyListedLogs) {
  Put("2008-01-01 [00-00-01].log", LogWith({}));
  Put("2008-01-01 [00-00-02].log", LogWith({}));
  Put("notes.txt", "kept");
  form_->LoadHistory();
  ASSERT_EQ(History().lvHistory->Count(), 2);
  // Not in the list yet, so clearing must leave it.
  Put("2008-01-01 [00-00-03].log", LogWith({}));  // written after the list was built
  History().actClearHistory.Execute();
  EXPECT_FALSE(FileExists(Logs() + "2008-01-01 [00-00-01].log"));
  EXPECT_FALSE(FileExists(Logs() + "2008-01-01 [00-00-02].log"));
  EXPECT_TRUE(FileExists(Logs() + "2008-01-01 [00-00-03].log"));
  EXPECT_TRUE(FileExists(Logs() + "notes.txt"));
  EXPECT_EQ(History().lvHistory->Count(), 0);
  EXPECT_FALSE(History().pnlHistoryDesc->Visible());
  EXPECT_FALSE(History().Splitter2->Visible());
  // Update recomputes the action's enabled state, false with no rows.
  History().actClearHistory.Update();
  EXPECT_FALSE(History().actClearHistory.Enabled());
}

TEST_F(MainLogsTest, EmptyOrMissingFolderGivesAnEmptyList) {
  // The folder exists but is empty; the second load runs with the folder gone.
  form_->LoadHistory();
  EXPECT_EQ(History().lvHistory->Count(), 0);
  RemoveTree();
  form_->LoadHistory();
  EXPECT_EQ(History().lvHistory->Count(), 0);
  EXPECT_FALSE(History().actClearHistory.Enabled());
}

// A folder of a thousand logs: the list is built with one log shown, against
// showing every log in turn as each new row is selected (timed in the same run).
TEST_F(MainLogsTest, AThousandLogsListQuicklyWithOneLogShown) {
  std::vector<std::string> blocks;
  // Twenty blocks, "Threat Startup" for i = 0, 7 and 14 and "Secure Startup" for the rest, so
  // every log gets the red marker.
  for (int i = 0; i < 20; ++i) {
    for (const std::string& line : {std::string(i % 7 ? "Secure Startup" : "Threat Startup"),
                                    "Item " + std::to_string(i), std::string("C:\\Tools\\tool.exe"),
                                    std::string("A description of the item."), std::string()})
      blocks.push_back(line);
  }
  const std::string text = LogWith(blocks);
  constexpr int kLogs = 1000;
  for (int i = 0; i < kLogs; ++i) {
    char name[64];
    // The hour, minute and second fields repeat together only every 4440 values, so all 1000 names
    // differ; i = 125 gives "2008-01-02 [05-05-14].log".
    std::snprintf(name, sizeof name, "2008-01-%02d [%02d-%02d-%02d].log", 1 + i / 100, i % 24, i % 60, i % 37);
    Put(name, text);
  }
  LARGE_INTEGER frequency, start, built, walked;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  form_->LoadHistory();
  QueryPerformanceCounter(&built);
  ASSERT_EQ(History().lvHistory->Count(), kLogs);
  EXPECT_EQ(History().lvHistory->Selected(), kLogs - 1);
  // Selecting each row shows its log, the work the build does once for the last row.
  for (int row = 0; row < kLogs; ++row) History().lvHistorySelectItem(row, true);
  QueryPerformanceCounter(&walked);
  const double buildMs = 1000.0 * static_cast<double>(built.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
  const double walkMs = 1000.0 * static_cast<double>(walked.QuadPart - built.QuadPart) / static_cast<double>(frequency.QuadPart);
  std::printf("history of %d logs: built in %.0f ms; showing every log in turn takes %.0f ms more (%.1fx)\n", kLogs,
              buildMs, walkMs, walkMs / buildMs);
  // Compared with the walk timed in the same run, not with a fixed limit, so the check does not
  // depend on the machine's speed.
  EXPECT_LT(buildMs, walkMs);
}
