/*
 * Checks the scan log writer: ScanLogLines lays out a 14-line head, a five-line block per item and
 * an optional list of places not read, ScanLogText builds the same from a TScanResult, and
 * WriteScanLogFile stores a log under a free numbered name. ScanLogFileTest gives each test a
 * folder under the temp path named after the test, and the codec test swaps the global stored-text
 * codec for a Latin-1 one.
 */
#include "reports/uScanLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reports/uHistory.h"
#include "util/uStoredText.h"
#include "util/uUtf8.h"
#include "util/uUtils.h"

namespace {

TScanLogHead Head() {
  return {"Nettlebane 1.4",
          {{"BHO module", "v.46023 (2026-01-01) 3 records."},
           {"ActiveX module", "v.46024 (2026-01-02) 4 records."},
           {"Startup module", "v.46025 (2026-01-03) 5 records."},
           {"IE plugin module", "v.46026 (2026-01-04) 6 records."},
           {"Service module", "v.46027 (2026-01-05) 7 records."}},
          "Items Scanned: 42"};
}

const std::vector<std::string> kHeadLines = {
    "Nettlebane 1.4",
    "",
    "Database information:",
    "",
    "  BHO module: v.46023 (2026-01-01) 3 records.",
    "  ActiveX module: v.46024 (2026-01-02) 4 records.",
    "  Startup module: v.46025 (2026-01-03) 5 records.",
    "  IE plugin module: v.46026 (2026-01-04) 6 records.",
    "  Service module: v.46027 (2026-01-05) 7 records.",
    "",
    "Items Scanned: 42",
    "",
    "Found Items:",
    "",
};

TUnitInfo Item(TUnitStatus status, TUnitKind kind, std::string name, std::string file, std::string description) {
  TUnitInfo item;
  item.Status = status;
  item.Kind = kind;
  item.Name = std::move(name);
  item.FileName = std::move(file);
  item.Description = std::move(description);
  return item;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(ScanLog, LinesOfScansAsATable) {
  struct Case {
    const char* what;
    std::vector<TUnitInfo> items;
    std::vector<std::string> unread;
    std::vector<std::string> tail;  // the lines after the 14-line head
  };
  // Each item becomes five lines: status and kind, name, file, the description or the file again
  // when it is empty, then a blank line. CR and LF in item texts each turn into one blank, so
  // "A\r\nThreat BHO" gets two blanks and cannot pass for a block's first line; places not read
  // follow under their own header.
  const Case cases[] = {
      {"nothing found: the head alone", {}, {}, {}},
      {"a threat with a description",
       {Item(usThreat, ukBHO, "Bad Helper", "c:\\bad.dll", "Steals things")},
       {},
       {"Threat BHO", "Bad Helper", "c:\\bad.dll", "Steals things", ""}},
      {"empty description: the file on lines c and d",
       {Item(usUnknown, ukStartup, "Tool", "c:\\tool.exe", "")},
       {},
       {"Unknown Startup", "Tool", "c:\\tool.exe", "c:\\tool.exe", ""}},
      {"two items in list order",
       {Item(usSecure, ukService, "Spooler", "spoolsv.exe", "Print spooler"),
        Item(usSuspicious, ukActiveX, "Ctl", "ctl.ocx", "Odd control")},
       {},
       {"Secure Service", "Spooler", "spoolsv.exe", "Print spooler", "", "Suspicious ActiveX", "Ctl", "ctl.ocx",
        "Odd control", ""}},
      {"line breaks in item texts stay inside their line",
       {Item(usThreat, ukStartup, "A\r\nThreat BHO", "c:\\a\n.exe", "x\ry")},
       {},
       {"Threat Startup", "A  Threat BHO", "c:\\a .exe", "x y", ""}},
      {"places not read follow the items",
       {Item(usSecure, ukBHO, "N", "f", "d")},
       {"HKEY_LOCAL_MACHINE\\Software\\Locked"},
       {"Secure BHO", "N", "f", "d", "", "Places Not Read:", "", "HKEY_LOCAL_MACHINE\\Software\\Locked", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScanLogLines(Head(), c.items, c.unread), Concat(kHeadLines, c.tail)) << c.what;
  }
}

TEST(ScanLog, NothingFoundIsExactlyFourteenCrLfLines) {
  const std::string text = JoinLogLines(ScanLogLines(Head(), {}));
  // With nothing found the log is fourteen lines, and the first LF directly follows a CR, so lines
  // end in CRLF.
  EXPECT_EQ(SplitLines(text).size(), 14u);
  EXPECT_TRUE(text.ends_with("Found Items:\r\n\r\n"));
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
}

TEST(ScanLog, NoProgressYetLeavesLineElevenEmpty) {
  TScanLogHead head = Head();
  head.ItemsScanned.clear();
  // With no count the line is kept as an empty string at index 10, so the head still has 14 lines.
  EXPECT_EQ(ScanLogLines(head, {}).at(10), "");
}

TEST(ScanLog, TextOfAScanResultTakesTheDatabasesInLogOrderAndTheCount) {
  TScanResult result;
  result.Listed = {Item(usThreat, ukBHO, "Bad Helper", "c:\\bad.dll", "")};
  result.Unread = {{"HKEY_CURRENT_USER\\Software\\Locked", "Access is denied."}, {"dbase.nb3", "", true}};
  std::vector<std::string> lines = SplitLines(ScanLogText("Nettlebane 1.4", result));
  // 24 lines: 14 head lines, one five-line block, then the header, a blank, the two places and a
  // blank. A place with a reason shows as "place: reason"; one with an empty reason shows alone.
  ASSERT_EQ(lines.size(), 24u);
  const char* captions[] = {"BHO module", "ActiveX module", "Startup module", "IE plugin module", "Service module"};
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(lines[4 + i].starts_with("  " + std::string(captions[i]) + ": v.")) << i;
  EXPECT_EQ(lines[10], "");  // nothing counted
  EXPECT_EQ(lines[15], "Bad Helper");
  EXPECT_EQ(lines[17], "c:\\bad.dll");  // the file stands in for the missing description
  EXPECT_EQ(lines[21], "HKEY_CURRENT_USER\\Software\\Locked: Access is denied.");
  EXPECT_EQ(lines[22], "dbase.nb3");
  result.Scanned = 345;
  EXPECT_EQ(SplitLines(ScanLogText("Nettlebane 1.4", result)).at(10), "Items Scanned: 345");
}

TEST(ScanLog, FileNamesAndTwoDigits) {
  struct Case {
    TLogClock clock;
    const char* name;
  };
  const Case cases[] = {
      {{2008, 3, 7, 9, 5, 2}, "2008-03-07 [09-05-02]"},
      {{2008, 12, 31, 23, 59, 59}, "2008-12-31 [23-59-59]"},
      {{2026, 1, 1, 0, 0, 0}, "2026-01-01 [00-00-00]"},
      {{999, 10, 10, 10, 10, 10}, "999-10-10 [10-10-10]"},
  };
  // Each field is padded to at least two digits and never cut: 65535 keeps five digits and year
  // 999 stays three. Number 1 gives the bare name, 2 and up append " (n)".
  for (const Case& c : cases) EXPECT_EQ(MakeLogFileName(c.clock), c.name);
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(9), "09");
  EXPECT_EQ(TwoDigits(10), "10");
  EXPECT_EQ(TwoDigits(65535), "65535");
  EXPECT_EQ(NumberedLogName("2008-03-07 [09-05-02]", 1), "2008-03-07 [09-05-02]");
  EXPECT_EQ(NumberedLogName("2008-03-07 [09-05-02]", 2), "2008-03-07 [09-05-02] (2)");
}

class ScanLogFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("nb-scanlog-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Removing first clears leftovers of an earlier run; the logs folder itself is left for
    // WriteScanLogFile to make.
    std::filesystem::remove_all(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string Folder() { return (root_ / "app" / "logs").string() + "/"; }
  std::filesystem::path root_;
};

TEST_F(ScanLogFileTest, CreatesTheFolderAndKeepsEveryLogOfOneSecond) {
  // Both writes fall in the same second: the first takes the bare name, the second the " (2)" one,
  // and neither overwrites the other.
  const TLogWrite first = WriteScanLogFile(Folder(), "2008-03-07 [09-05-02]", "one\r\n");
  const TLogWrite second = WriteScanLogFile(Folder(), "2008-03-07 [09-05-02]", "two\r\n");
  ASSERT_EQ(first.Result, TLogWriteResult::Written);
  ASSERT_EQ(second.Result, TLogWriteResult::Written);
  EXPECT_EQ(first.Path, Folder() + "2008-03-07 [09-05-02].log");
  EXPECT_EQ(second.Path, Folder() + "2008-03-07 [09-05-02] (2).log");
  EXPECT_EQ(ReadFileToString(first.Path).data, "one\r\n");
  EXPECT_EQ(ReadFileToString(second.Path).data, "two\r\n");
  // Only the two logs: no temporary file stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), std::filesystem::directory_iterator()), 2);
}

TEST_F(ScanLogFileTest, GivesUpAfterTheLastNumberAndWhenNoFolderCanBeMade) {
  for (int n = 1; n <= kMaxLogsPerSecond; ++n)
    ASSERT_EQ(WriteScanLogFile(Folder(), "s", "x").Result, TLogWriteResult::Written);
  // With names 1 through kMaxLogsPerSecond all taken, one more write finds no free name.
  EXPECT_EQ(WriteScanLogFile(Folder(), "s", "x").Result, TLogWriteResult::NoFreeName);

  // A file where the folder should be.
  std::filesystem::create_directories(root_);
  WriteStringToFile((root_ / "blocked").string(), "file");
  // A plain file named blocked sits where a folder must be made, so the write reports NoFolder.
  EXPECT_EQ(WriteScanLogFile((root_ / "blocked" / "logs").string() + "/", "s", "x").Result,
            TLogWriteResult::NoFolder);
}

TEST_F(ScanLogFileTest, AFailedWriteLeavesNoFileUnderTheLogName) {
  // The logs folder exists, so NoFolder cannot be the answer and only the write step can fail.
  std::filesystem::create_directories(Folder());
  // A name inside a folder that does not exist: the temporary file cannot be
  // made, and nothing at all is left in the logs folder.
  EXPECT_EQ(WriteScanLogFile(Folder(), "missing/s", "x").Result, TLogWriteResult::WriteFailed);
  EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

namespace {

// Latin-1 stands in for the ANSI code page the Windows programs install.
std::string Latin1ToUtf8(std::string_view stored) {
  std::string out;
  for (const char c : stored) {
    const auto b = static_cast<unsigned char>(c);
    // A byte of 0x80 or more becomes two UTF-8 bytes: 0xE9 gives 0xC0 | 0xE9 >> 6 = 0xC3 and 0x80
    // | 0xE9 & 0x3F = 0xA9.
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToLatin1(std::string_view utf8) {
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = NextUtf8Char(utf8, at);
    // A code point below 0x100 fits one byte; anything higher is written as '?'.
    out += c < 0x100 ? static_cast<char>(c) : '?';
  }
  return out;
}

}  // namespace

// A log is single-byte text on disk and UTF-8 in the program: written and read
// back through the stored-text codec, a letter the code page holds comes back
// as it was and one it cannot hold is a question mark in the file.
TEST_F(ScanLogFileTest, LogTextGoesThroughTheStoredTextCodec) {
  // The codec is shared by every reader and writer of stored text, so the old one is kept here and
  // put back after the checks.
  const TStoredTextCodec previous = SetStoredTextCodec({Latin1ToUtf8, Utf8ToLatin1});
  std::string text = "Caf\xC3\xA9 \xD0\x98\r\n";
  for (int line = 2; line <= 11; ++line) text += "line " + std::to_string(line) + "\r\n";
  const TLogWrite write = WriteScanLogFile(Folder(), "2008-03-07 [09-05-02]", text);
  ASSERT_EQ(write.Result, TLogWriteResult::Written);
  // On disk the first line is eight bytes: the accented letter as the single byte 0xE9, the letter
  // Latin-1 lacks as '?', then CRLF.
  EXPECT_EQ(ReadFileToString(write.Path).data.substr(0, 8), "Caf\xE9 ?\r\n");
  const std::vector<THistoryEntry> entries = LoadHistoryEntries(Folder());
  ASSERT_EQ(entries.size(), 1u);
  // Read back, 0xE9 turns into UTF-8 again, while the '?' stays, since the lost letter cannot come
  // back.
  EXPECT_EQ(entries[0].Application, "Caf\xC3\xA9 ?");
  SetStoredTextCodec(previous);
}
