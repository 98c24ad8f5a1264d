// Several programs at one database folder at once, under Wine: scans started
// together (the window's start-up scan beside a scheduled nbscan), loads beside
// merges, and two merges of one database (two update runs).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "db/uBaseDB.h"
#include "db/uStartupDB.h"
#include "db/win32/uMergeLockFile.h"
#include "support/uRunProcess.h"
#include "support/uTestPaths.h"
#include "util/uUtils.h"
#include "util/win32/uHandles.h"
#include "util/win32/uWideText.h"

namespace {

// Record lines of each database's format that no item of the prefix matches.
struct TDatabaseFile {
  const char* name;
  const char* logLine;  // how a scan log names it
  std::string (*line)(int i);
};
const TDatabaseFile kDatabases[] = {
    {"dbase.nb1", "  Startup module: ",
     [](int i) { return "NbConcurrent" + std::to_string(i) + "\tL\tnbconcurrent" + std::to_string(i) + ".exe\tnone"; }},
    {"dbase.nb2", "  BHO module: ",
     [](int i) { return "L 5C1A2B3D-0000-4E11-9ABC-00AA00CC000" + std::to_string(i) + "  none"; }},
    {"dbase.nb3", "  ActiveX module: ",
     [](int i) { return "NbConcurrent\tL\t5C1A2B3D-0000-4E11-9ABC-00AA00CC001" + std::to_string(i) + "\tnone.dll\tnone"; }},
    {"dbase.nb4", "  Service module: ",
     [](int i) { return "NbConcurrent" + std::to_string(i) + "\tL\tnbconcurrent.exe\tnone"; }},
    {"dbase.nb5", "  IE plugin module: ",
     [](int i) { return "NbConcurrent\tL\t5C1A2B3D-0000-4E11-9ABC-00AA00CC002" + std::to_string(i); }},
};
constexpr int kRecordsEach = 3;

std::string StartupRecords(const std::string& stem, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += stem + std::to_string(i) + "\tX\t" + stem + ".exe\tcomment\r\n";
  return text;
}

int StartupCount(const std::string& file) {
  TStartupDB db;
  db.LoadFromFile(file);
  return db.LoadStatus() == TContainerStatus::Ok ? db.Count() : -1;
}

// Runs each command line as its own process, all started together; their results in order.
std::vector<TProcessResult> RunTogether(const std::vector<std::string>& commandLines) {
  std::vector<TProcessResult> results(commandLines.size());
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < commandLines.size(); ++i)
    runs.emplace_back([&, i] { results[i] = RunProcess(commandLines[i]); });
  for (std::thread& run : runs) run.join();
  return results;
}

class DatabaseConcurrency : public ::testing::Test {
protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static int counter = 0;
    dir_ = std::string(temp) + "nb-concurrent-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++counter) + "\\";
    ASSERT_TRUE(CreateDirectories(dir_ + "updates\\"));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(PathOfText(dir_), ec);
  }
  void WriteDatabase(const std::string& name, const std::string& records, const std::string& version = "46000") {
    const TContainerBytes container = EncodeContainer(records, version);
    ASSERT_EQ(container.error, TZipError::None);
    ASSERT_EQ(WriteStringToFile(dir_ + name, container.bytes), TFileError::None);
  }
  std::string Nbdb() const { return "\"" + BuildPath("tools/nbdb/nbdb.exe") + "\""; }
  std::string MergeCommand() const {
    return Nbdb() + " merge \"" + dir_ + "dbase.nb1\" \"" + dir_ + "updates\" *.db1";
  }

  std::string dir_;
};

}  // namespace

// Each scan loads all five databases, whatever the others do meanwhile and
// whatever holds the one temporary name every load once shared (here another
// program keeps that name open, sharing nothing).
TEST_F(DatabaseConcurrency, ScansStartedTogetherEachLoadAllFiveDatabases) {
  for (const TDatabaseFile& db : kDatabases) {
    std::string records;
    for (int i = 0; i < kRecordsEach; ++i) records += db.line(i) + "\r\n";
    WriteDatabase(db.name, records);
  }
  const TFileHandle holder(CreateFileW(Utf8ToWide(GetTempDir() + "da0981312m.tmp").c_str(),
                                       GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  ASSERT_TRUE(holder);

  constexpr int kRounds = 3, kScans = 4;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::string> commandLines;
    for (int scan = 0; scan < kScans; ++scan) {
      const std::string logs = dir_ + "logs-" + std::to_string(round) + "-" + std::to_string(scan);
      commandLines.push_back("\"" + BuildPath("src/nbscan.exe") + "\" --no-wait --csv --log \"" + logs +
                             "\" --db-dir \"" + dir_.substr(0, dir_.size() - 1) + "\"");
    }
    const std::vector<TProcessResult> results = RunTogether(commandLines);
    for (int scan = 0; scan < kScans; ++scan) {
      SCOPED_TRACE("round " + std::to_string(round) + ", scan " + std::to_string(scan));
      const TProcessResult& result = results[static_cast<std::size_t>(scan)];
      // A database that did not load is named on standard error and gives exit status 2.
      EXPECT_EQ(result.out.find("dbase.nb"), std::string::npos) << result.out;
      EXPECT_EQ(result.exitCode, 0u) << result.out;
      const std::string logDir = dir_ + "logs-" + std::to_string(round) + "-" + std::to_string(scan) + "\\";
      const std::vector<std::string> logs = ListMatchingFiles(logDir, "*.log");
      ASSERT_EQ(logs.size(), 1u) << result.out;
      const std::vector<std::string> lines = SplitLines(ReadFileToString(logs[0]).data);
      for (const TDatabaseFile& db : kDatabases) {
        const std::string expected = db.logLine + std::string("v.46000 (2025-12-09) ") +
                                     std::to_string(kRecordsEach) + " records.";
        EXPECT_TRUE(std::find(lines.begin(), lines.end(), expected) != lines.end()) << expected;
      }
    }
  }
}

// Loads in one process while merges in another replace the database: each
// load reads the whole old or the whole new file, never fails, and each merge
// gets its file in place although a load may hold the old one open. The loads
// run as processes of their own too: a file this process held open while it
// started a merge would be inherited by that merge, as every handle the C
// runtime opens is, and would hold the file for the merge's whole life.
TEST_F(DatabaseConcurrency, LoadsBesideMergesInAnotherProcessReadAWholeDatabase) {
  constexpr int kOld = 10, kAdded = 3, kRounds = 6;
  WriteDatabase("dbase.nb1", StartupRecords("old", kOld));
  std::atomic<bool> merging{true};
  std::vector<TProcessResult> loads;  // the loader's own until it is joined
  std::thread loader([&] {
    while (merging) loads.push_back(RunProcess(Nbdb() + " info \"" + dir_ + "dbase.nb1\""));
  });
  std::vector<TProcessResult> merges;
  for (int round = 0; round < kRounds; ++round) {
    WriteDatabase("updates\\u.db1", StartupRecords("r" + std::to_string(round) + "-", kAdded), "46001");
    merges.push_back(RunProcess(MergeCommand()));
  }
  merging = false;
  loader.join();

  for (const TProcessResult& merge : merges) EXPECT_EQ(merge.exitCode, 0u) << merge.out;
  EXPECT_EQ(StartupCount(dir_ + "dbase.nb1"), kOld + kRounds * kAdded);
  ASSERT_FALSE(loads.empty());
  for (const TProcessResult& load : loads) {
    ASSERT_EQ(load.exitCode, 0u) << load.out;
    // "v.46000 (2025-12-09) N records."
    const std::size_t open = load.out.find(") ");
    ASSERT_NE(open, std::string::npos) << load.out;
    const int count = std::stoi(load.out.substr(open + 2));
    ASSERT_GE(count, kOld) << load.out;
    ASSERT_EQ((count - kOld) % kAdded, 0) << load.out;
  }
}

// A merge waits while another process holds the database's merge lock, and
// goes on once it is released.
TEST_F(DatabaseConcurrency, AMergeWaitsForTheMergeThatHoldsTheDatabase) {
  WriteDatabase("dbase.nb1", StartupRecords("old", 10));
  WriteDatabase("updates\\a.db1", StartupRecords("a", 3), "46001");
  std::unique_ptr<TMergeLockHold> held = TakeMergeLockFile(dir_ + "dbase.nb1", 0);
  ASSERT_TRUE(held);
  EXPECT_FALSE(TakeMergeLockFile(dir_ + "dbase.nb1", 0));  // the same lock is not had twice
  EXPECT_TRUE(TakeMergeLockFile(dir_ + "dbase.nb2", 0));   // another database's is its own

  TProcessResult merge;
  std::thread waiting([&] { merge = RunProcess(MergeCommand()); });
  Sleep(1500);
  EXPECT_EQ(StartupCount(dir_ + "dbase.nb1"), 10);
  EXPECT_TRUE(FileExists(dir_ + "updates\\a.db1"));
  held.reset();
  waiting.join();
  EXPECT_EQ(merge.exitCode, 0u) << merge.out;
  EXPECT_EQ(StartupCount(dir_ + "dbase.nb1"), 13);
  EXPECT_FALSE(FileExists(dir_ + "updates\\a.db1"));
  EXPECT_FALSE(FileExists(dir_ + "dbase.nb1" + kMergeLockSuffix));  // gone with its holder
}

// Two merges of one database started together (two update runs) add each
// update file exactly once between them.
TEST_F(DatabaseConcurrency, TwoMergesStartedTogetherAddEveryUpdateOnce) {
  constexpr int kOld = 10, kRounds = 3;
  WriteDatabase("dbase.nb1", StartupRecords("old", kOld));
  int expected = kOld;
  for (int round = 0; round < kRounds; ++round) {
    const std::string stem = "r" + std::to_string(round);
    // Each round's updates are newer than the last round's: an older one would be refused.
    WriteDatabase("updates\\" + stem + "a.db1", StartupRecords(stem + "a", 3), std::to_string(46001 + 2 * round));
    WriteDatabase("updates\\" + stem + "b.db1", StartupRecords(stem + "b", 2), std::to_string(46002 + 2 * round));
    expected += 5;
    const std::vector<TProcessResult> merges = RunTogether({MergeCommand(), MergeCommand()});
    for (const TProcessResult& merge : merges) EXPECT_EQ(merge.exitCode, 0u) << merge.out;
    EXPECT_EQ(StartupCount(dir_ + "dbase.nb1"), expected) << "round " << round;
    EXPECT_TRUE(ListMatchingFiles(dir_ + "updates\\", "*").empty());
  }
}
