// nbscan end to end under Wine: its own databases, Run values in the prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/uBaseDB.h"
#include "support/uRunProcess.h"
#include "support/uTestPaths.h"
#include "util/uCommandLine.h"
#include "util/uUtils.h"
#include "util/win32/uRegistry.h"

namespace {

// The Run key path under the current-user hive. It is used to set and delete the test value, and
// it ends the expected Key column "HKEY_CURRENT_USER\..." in the CSV and JSON checks.
const std::string kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The temp folder and the Run value name both carry the process id, so runs sharing one Wine
// prefix do not touch each other's files or values.
class NbscanTest : public ::testing::Test {
protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The trailing backslash lets file names be appended directly, as in dir_ + "dbase.nb1".
    dir_ = std::string(temp) + "nbscan-test-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir_.c_str(), nullptr);
    // A value name holding a comma and quotes, matched by a threat record.
    valueName_ = "Nb,\"E2E\"-" + std::to_string(GetCurrentProcessId());
  }
  void TearDown() override {
    // The Run value goes only if the key opens. RemoveDirectoryA removes only an empty folder, so
    // the JSON test clears its own logs folder first.
    if (TRegKey run = OpenRegKey(kRegCurrentUser, kRunKey)) RegDeleteValueA(run.get(), valueName_.c_str());
    for (const char* name : {"dbase.nb1", "dbase.nb2", "dbase.nb3", "dbase.nb4", "dbase.nb5"}) {
      DeleteFileA((dir_ + name).c_str());
    }
    RemoveDirectoryA(dir_.c_str());
  }
  // The startup records given, the other four databases loaded but empty.
  void WriteStartupDB(const std::string& records) {
    // Records are tab-separated: name, a letter, file, comment. In these tests an X record yields
    // a Threat row and an L record a "Secure" entry. Every file is stamped version 46000, which
    // the log reports as "v.46000".
    const TContainerBytes container = EncodeContainer(records, "46000");
    ASSERT_EQ(WriteStringToFile(dir_ + "dbase.nb1", container.bytes), TFileError::None);
    // The other four must exist even when empty: a missing database gives exit status 2, as the
    // load-failure test shows.
    for (const char* name : {"dbase.nb2", "dbase.nb3", "dbase.nb4", "dbase.nb5"})
      ASSERT_EQ(WriteStringToFile(dir_ + name, EncodeContainer("", "46000").bytes), TFileError::None);
  }
  void AddRunValue(const std::string& data) {
    HKEY key = nullptr;
    // RegCreateKeyExA also creates the Run key if the prefix lacks it. The TRegKey below takes the
    // handle so it closes when the method returns.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    TRegKey owner(key);
    // The size counts the terminating NUL that REG_SZ data carries.
    RegSetValueExA(key, valueName_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>(data.size() + 1));
  }
  TProcessResult Nbscan(const std::string& arguments) {
    return RunProcess("\"" + BuildPath("src/nbscan.exe") + "\" --no-wait " + arguments);
  }

  std::string dir_;
  std::string valueName_;
};

}  // namespace

TEST_F(NbscanTest, AThreatGivesExitStatusOneAndQuotedCsv) {
  WriteStartupDB("Nb,\tX\tevil.exe\tbad, \"really\"\r\n");
  AddRunValue("C:\\Nowhere\\EVIL.exe /silent");
  const TProcessResult result = Nbscan("--csv --db-dir \"" + dir_ + "\"");
  EXPECT_EQ(result.exitCode, 1u) << result.out;
  // rfind(prefix, 0) == 0 checks that the output starts with the CSV header line.
  EXPECT_EQ(result.out.rfind("Status,Type,Name,File,Comments,View,User,Place,Key,Command,Disabled,Flags\r\n", 0), 0u)
      << result.out;
  // A shared key, this user; the place, key and command line as stored.
  const std::string row = "Threat,Startup,\"" + std::string("Nb,\"\"E2E\"\"-") + std::to_string(GetCurrentProcessId()) +
                          "\",c:\\nowhere\\evil.exe,\"bad, \"\"really\"\"\",,,Run,HKEY_CURRENT_USER\\" + kRunKey +
                          ",C:\\Nowhere\\EVIL.exe /silent,,\r\n";
  // Fields holding a comma or quote are wrapped in quotes, with inner quotes doubled: Nb,"E2E"-pid
  // becomes "Nb,""E2E""-pid". The File column is the command's path lowercased without its
  // arguments, so "C:\Nowhere\EVIL.exe /silent" gives c:\nowhere\evil.exe.
  EXPECT_NE(result.out.find(row), std::string::npos) << result.out;
}

TEST_F(NbscanTest, NoThreatGivesExitStatusZeroAndATable) {
  WriteStartupDB("Nb,\tL\tgood.exe\tfine\r\n");
  AddRunValue("c:\\nowhere\\good.exe");
  const TProcessResult result = Nbscan("--db-dir \"" + dir_ + "\"");
  EXPECT_EQ(result.exitCode, 0u) << result.out;
  EXPECT_EQ(result.out.rfind("Status", 0), 0u) << result.out;
  EXPECT_NE(result.out.find("Secure"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("c:\\nowhere\\good.exe"), std::string::npos) << result.out;
}

// Databases that did not load leave the scan without verdicts: never a silent
// clean result. Each file is named on standard error and the exit status is 2.
TEST_F(NbscanTest, DatabasesThatDidNotLoadAreNamedWithExitStatusTwo) {
  // Only dbase.nb3 exists, holding junk, so the run should report four "not found" files and one
  // "not a database".
  ASSERT_EQ(WriteStringToFile(dir_ + "dbase.nb3", "not a database at all"), TFileError::None);
  const TProcessResult result = Nbscan("--db-dir \"" + dir_ + "\"");
  EXPECT_EQ(result.exitCode, 2u) << result.out;
  struct Expected { const char* file; const char* message; };
  const Expected expected[] = {{"dbase.nb1", "database file not found"},
                               {"dbase.nb2", "database file not found"},
                               {"dbase.nb3", "not a database file (damaged or foreign)"},
                               {"dbase.nb4", "database file not found"},
                               {"dbase.nb5", "database file not found"}};
  for (const Expected& e : expected) {
    // For example: "nbscan: <dir_>dbase.nb3: not a database file (damaged or foreign)".
    const std::string line = "nbscan: " + dir_ + e.file + ": " + e.message;
    EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
  }
}

TEST_F(NbscanTest, ErrorsGiveExitStatusTwoWithAMessage) {
  struct Case { std::string arguments; const char* message; };
  const Case cases[] = {
      {"--db-dir \"" + dir_ + "missing\"", "cannot read the database directory"},
      {"--bogus", "unknown argument"},
      {"--db-dir", "needs a directory"},
      {"--log", "needs a directory"},
      {"--csv --json", "exclude each other"},
  };
  // Each case is a separate run. A bad argument or unreadable directory gives the same status 2 as
  // a failed load.
  for (const Case& c : cases) {
    const TProcessResult result = Nbscan(c.arguments);
    EXPECT_EQ(result.exitCode, 2u) << c.arguments;
    EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
  }
}

TEST_F(NbscanTest, JsonListsEveryMemberAndLogGoesIntoTheFolder) {
  WriteStartupDB("Nb,\tX\tevil.exe\tbad <b>\"one\"</b>\r\n");
  AddRunValue("C:\\Nowhere\\EVIL.exe /silent");
  const std::string logs = dir_ + "logs\\";
  // Without a trailing separator: the program adds it.
  const TProcessResult result = Nbscan("--json --log \"" + dir_ + "logs\" --db-dir \"" + dir_ + "\"");
  EXPECT_EQ(result.exitCode, 1u) << result.out;
  // In JSON, backslashes are doubled and quotes escaped, while < and > pass unchanged. All 15 keys
  // appear even when empty. ReplaceAll doubles each backslash of kRunKey to match.
  const std::string object = "{\"status\": \"Threat\", \"kind\": \"Startup\", \"name\": \"Nb,\\\"E2E\\\"-" +
                             std::to_string(GetCurrentProcessId()) +
                             "\", \"file\": \"c:\\\\nowhere\\\\evil.exe\", \"comments\": \"bad <b>\\\"one\\\"</b>\", "
                             "\"company\": \"\", \"version\": \"\", \"classId\": \"\", \"view\": \"\", \"user\": \"\", "
                             "\"place\": \"Run\", \"key\": \"HKEY_CURRENT_USER\\\\" +
                             ReplaceAll(kRunKey, "\\", "\\\\") +
                             "\", \"command\": \"C:\\\\Nowhere\\\\EVIL.exe /silent\", \"disabled\": \"\", \"flags\": \"\"}";
  EXPECT_NE(result.out.find(object), std::string::npos) << result.out;
  // Checks the array layout: a newline after "[" and objects indented by two spaces.
  EXPECT_NE(result.out.find("[\n  {"), std::string::npos) << result.out;

  const std::vector<std::string> logsWritten = ListMatchingFiles(logs, "*.log");
  ASSERT_EQ(logsWritten.size(), 1u) << result.out;
  const std::vector<std::string> lines = SplitLines(ReadFileToString(logsWritten[0]).data);
  ASSERT_GE(lines.size(), 19u);
  EXPECT_EQ(lines[0].rfind("Nettlebane ", 0), 0u);
  EXPECT_EQ(lines[6].rfind("  Startup module: v.46000 (", 0), 0u) << lines[6];
  EXPECT_EQ(lines[10].rfind("Items Scanned: ", 0), 0u) << lines[10];
  EXPECT_EQ(lines[12], "Found Items:");
  bool found = false;
  // Other Run values in the prefix may also be listed. Groups whose name line is not this test's
  // value are skipped, and the fifth line of each group is not checked.
  for (size_t at = 14; at + 4 < lines.size(); at += 5) {
    if (lines[at + 1] != valueName_) continue;
    found = true;
    EXPECT_EQ(lines[at], "Threat Startup");
    EXPECT_EQ(lines[at + 2], "c:\\nowhere\\evil.exe");
    EXPECT_EQ(lines[at + 3], "bad <b>\"one\"</b>");
  }
  EXPECT_TRUE(found);
  std::error_code ec;
  // Passing an error_code keeps a failed removal from throwing. The folder must go before
  // TearDown's RemoveDirectoryA can remove dir_.
  std::filesystem::remove_all(logs, ec);
}
