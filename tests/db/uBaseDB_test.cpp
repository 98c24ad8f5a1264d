#include "db/uBaseDB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "db/uActiveXDB.h"
#include "db/uMergeJournal.h"
#include "db/uMergeLock.h"
#include "db/uStartupDB.h"
#include "dbTestSupport.h"
#include "util/uStoredText.h"

using dbtest::JoinLines;
using dbtest::TScratchDirTest;
using dbtest::WriteContainer;

namespace {

std::vector<std::string> Lines(std::string_view prefix, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(std::string(prefix) + std::to_string(i) + "\tX\t" + std::string(prefix) + ".exe\tx");
  return lines;
}

}  // namespace

TEST(VersionText, ParsesTheDecimalFormsItAccepts) {
  struct Case { std::string_view text; char separator; std::optional<double> expected; };
  const Case cases[] = {
      {"39600.25", '.', 39600.25},  {" 39600.25\t", '.', 39600.25}, {"39600,25", ',', 39600.25},
      {"+2", '.', 2.0},             {"-1.5", '.', -1.5},            {"1.", '.', 1.0},
      {".5", '.', 0.5},             {"3.96E4", '.', 39600.0},       {"396e+2", '.', 39600.0},
      {"39600,25", '.', std::nullopt},  // the other separator is not accepted
      {"1.2.3", '.', std::nullopt}, {"abc", '.', std::nullopt},      {"", '.', std::nullopt},
      {"1e", '.', std::nullopt},    {"e5", '.', std::nullopt},       {"1 2", '.', std::nullopt},
      {"0x10", '.', std::nullopt},  {"nan", '.', std::nullopt},      {"inf", '.', std::nullopt},
      {"1e999", '.', std::nullopt}, {"--1", '.', std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDecimalText(c.text, c.separator), c.expected) << c.text;
}

TEST(VersionText, FormatsTheShortestGeneralForm) {
  struct Case { double value; char separator; std::string_view expected; };
  const Case cases[] = {
      {0.0, '.', "0"},
      {39600.25, '.', "39600.25"},
      {39600.0, '.', "39600"},
      {39600.25, ',', "39600,25"},
      {1.0 / 3.0, '.', "0.333333333333333"},  // 15 significant digits
      {45292.123456789012345, '.', "45292.123456789"},
      {-1.5, '.', "-1.5"},
  };
  for (const Case& c : cases) {
    SetDecimalSeparator(c.separator);
    EXPECT_EQ(FormatVersionText(c.value), c.expected);
  }
  SetDecimalSeparator('.');
}

TEST(NormalizeDecimal, ReplacesOnlyTheFirstForeignSeparator) {
  struct Case { char separator; std::string_view text, expected; };
  const Case cases[] = {
      {'.', "39600,25", "39600.25"}, {'.', "1,2,3", "1.2,3"}, {'.', "39600.25", "39600.25"},
      {',', "39600.25", "39600,25"}, {',', "1.2.3", "1,2.3"}, {',', "abc", "abc"},
  };
  for (const Case& c : cases) {
    SetDecimalSeparator(c.separator);
    EXPECT_EQ(TBaseDB::NormalizeDecimal(std::string(c.text)), c.expected);
  }
  SetDecimalSeparator('.');
}

class Container : public TScratchDirTest {};

TEST_F(Container, VersionAndItsTexts) {
  struct Case { std::string_view ver; char separator; std::string_view dateText, infoText; };
  const Case cases[] = {
      {"39600,25", '.', "2008-06-01", "v.39600 (2008-06-01) 2 records."},
      {"39600.25", ',', "2008-06-01", "v.39600 (2008-06-01) 2 records."},
      {"2", '.', "1900-01-01", "v.2 (1900-01-01) 2 records."},
      {"-0.5", '.', "1899-12-30", "v.-1 (1899-12-30) 2 records."},   // date counts towards zero
      {"-693593", '.', "   1-01-01", "v.-693593 (   1-01-01) 2 records."},
      {"2958465.9", '.', "9999-12-31", "v.2958465 (9999-12-31) 2 records."},
  };
  for (const Case& c : cases) {
    SetDecimalSeparator(c.separator);
    WriteContainer("dbase.nb3", "a\tX\t1\r\nb\tL\t2\r\n", c.ver);
    TActiveXDB db;
    db.LoadFromFile("dbase.nb3");
    EXPECT_EQ(db.DateText(), c.dateText) << c.ver;
    EXPECT_EQ(db.InfoText(), c.infoText) << c.ver;
  }
}

TEST_F(Container, MissingFileGivesAnEmptyDatabaseAtDayZero) {
  TActiveXDB db;
  db.LoadFromFile("dbase.nb3");
  EXPECT_EQ(db.Count(), 0);
  EXPECT_EQ(db.FileName(), "dbase.nb3");
  EXPECT_EQ(db.LoadStatus(), TContainerStatus::Missing);
  EXPECT_EQ(db.DateText(), "1899-12-30");
  EXPECT_EQ(db.InfoText(), "v.0 (1899-12-30) 0 records.");
}

TEST_F(Container, AVersionThatIsNoDateBecomesTheTimeOfLoading) {
  for (const char* ver : {"abc", "", "1e300", "39600.25.1"}) {
    WriteContainer("dbase.nb3", "a\tX\t1\r\n", ver);
    TActiveXDB db;
    const double before = NowDateTime();
    db.LoadFromFile("dbase.nb3");
    const double after = NowDateTime();
    EXPECT_EQ(db.Count(), 1) << ver;
    EXPECT_GE(db.Version(), before) << ver;
    EXPECT_LE(db.Version(), after) << ver;
  }
}

TEST_F(Container, LinesKeepEmptyOnesAndAcceptEveryLineEnd) {
  WriteContainer("c", "\r\none\rtwo\n\r\nthree", "1");
  std::vector<std::string> lines{"stale"};
  double version = 7;
  ASSERT_EQ(TBaseDB::LoadContainer("c", lines, version), TContainerStatus::Ok);
  EXPECT_EQ(lines, (std::vector<std::string>{"", "one", "two", "", "three"}));
  EXPECT_EQ(version, 1.0);
}

TEST_F(Container, CorruptContainersGiveNoLinesAndKeepTheVersion) {
  const std::string good = EncodeContainer("a\tX\t1\r\n", "5").bytes;
  const std::string archive = XorString(good, kDBScrambleKey);
  TZipWriter onlyDB, onlyVer;
  onlyDB.AddEntry("DB", "a\tX\t1\r\n");
  onlyVer.AddEntry("ver", "5");
  struct Case { const char* what; std::string bytes; TContainerStatus expected; };
  const Case cases[] = {
      {"empty file", "", TContainerStatus::BadArchive},
      {"plain ZIP archive", archive, TContainerStatus::BadArchive},
      {"wrong key", XorString(archive, kDBScrambleKey ^ 0x01), TContainerStatus::BadArchive},
      {"truncated", good.substr(0, good.size() / 2), TContainerStatus::BadArchive},
      {"text file", "a\tX\t1\r\n", TContainerStatus::BadArchive},
      {"no ver entry", XorString(onlyDB.Finish(), kDBScrambleKey), TContainerStatus::MissingEntry},
      {"no DB entry", XorString(onlyVer.Finish(), kDBScrambleKey), TContainerStatus::MissingEntry},
      // Newlines compress to almost nothing; each would become a string.
      {"too many lines", EncodeContainer(std::string(kMaxDBLines, '\n') + "x", "5").bytes,
       TContainerStatus::TooManyLines},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(WriteStringToFile("c", c.bytes), TFileError::None);
    std::vector<std::string> lines{"stale"};
    double version = 3.5;
    EXPECT_EQ(TBaseDB::LoadContainer("c", lines, version), c.expected) << c.what;
    EXPECT_TRUE(lines.empty()) << c.what;
    EXPECT_EQ(version, 3.5) << c.what;
  }
  // A database keeps the version of its last good load and has no records.
  WriteContainer("dbase.nb3", "a\tX\t1\r\n", "39600");
  TActiveXDB db;
  db.LoadFromFile("dbase.nb3");
  ASSERT_EQ(db.Count(), 1);
  ASSERT_EQ(WriteStringToFile("dbase.nb3", archive), TFileError::None);
  db.LoadFromFile("dbase.nb3");
  EXPECT_EQ(db.Count(), 0);
  EXPECT_EQ(db.Version(), 39600.0);
}

TEST_F(Container, AsManyLinesAsADatabaseMayHoldStillLoad) {
  std::string text;
  for (std::size_t i = 0; i < kMaxDBLines / 2; ++i) text += "\r\n\r";  // CR LF and CR: two lines
  WriteContainer("c", text, "1");
  std::vector<std::string> lines;
  double version = 0;
  ASSERT_EQ(TBaseDB::LoadContainer("c", lines, version), TContainerStatus::Ok);
  EXPECT_EQ(lines.size(), kMaxDBLines);
}

// Lines are parsed from views of the inflated text; a line with bytes above
// 0x7F goes through the stored-text codec first, and each record keeps its own
// text although the next line reuses the conversion buffer.
TEST_F(Container, RecordsOfConvertedAndPlainLinesKeepTheirText) {
  const TStoredTextCodec previous = SetStoredTextCodec(TStoredTextCodec{
      [](std::string_view stored) {
        std::string utf8;
        for (const char c : stored) utf8 += c == '\xE9' ? std::string("\xC3\xA9") : std::string(1, c);
        return utf8;
      },
      [](std::string_view utf8) { return std::string(utf8); }});
  WriteContainer("dbase.nb1", "Caf\xE9\tL\tcaf\xE9.exe\tone\r\nPlain\tS\tplain.exe\ttwo\r\nM\xE9\tL\tM.exe\tthr\xE9\xE9", "1");
  TStartupDB db;
  db.LoadFromFile("dbase.nb1");
  SetStoredTextCodec(previous);
  ASSERT_EQ(db.Count(), 3);
  struct Expected { const char* entry; char verdict; const char* key; const char* description; };
  const Expected expected[] = {{"Caf\xC3\xA9", 'L', "caf\xC3\xA9.exe", "one"},
                               {"Plain", 'S', "plain.exe", "two"},
                               {"M\xC3\xA9", 'L', "m.exe", "thr\xC3\xA9\xC3\xA9"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(db.Items(i)->EntryName(), expected[i].entry) << i;
    EXPECT_EQ(db.Items(i)->Verdict, expected[i].verdict) << i;
    EXPECT_EQ(db.Items(i)->Key(), expected[i].key) << i;
    EXPECT_EQ(db.Items(i)->Description(), expected[i].description) << i;
  }
}

TEST_F(Container, ReloadKeepsEarlierRecordsValid) {
  WriteContainer("dbase.nb3", "old\tX\tAAA\r\n", "1");
  TActiveXDB db;
  db.LoadFromFile("dbase.nb3");
  TArrViruses found;
  ASSERT_EQ(db.FindItems("{AAA}", found), 1);
  const PVirusItem held = found[0];

  WriteContainer("dbase.nb3", "new\tL\tBBB\r\nnewer\tL\tCCC\r\n", "2");
  db.Reload();
  EXPECT_EQ(db.Count(), 2);
  EXPECT_EQ(db.Version(), 2.0);
  EXPECT_EQ(db.FindItems("{AAA}", found), 0);
  EXPECT_EQ(db.FindItems("{CCC}", found), 1);
  // Still readable (AddressSanitizer would report a freed record).
  EXPECT_EQ(held->Description(), "old");
  EXPECT_EQ(held->Verdict, 'X');

  db.ClearItems();
  EXPECT_EQ(db.Count(), 0);
  EXPECT_EQ(db.FindItems("{CCC}", found), 0);
  EXPECT_EQ(db.FindItem("{CCC}"), nullptr);
}

class Merge : public TScratchDirTest {
protected:
  void SetUp() override {
    TScratchDirTest::SetUp();
    std::filesystem::create_directory("updates");
  }
  // A database of 10 records at version 39600.25 and two updates of 3 and 2.
  void WriteThreeParts() {
    WriteContainer("dbase.nb1", JoinLines(Lines("old", 10)), "39600.25");
    WriteContainer("updates/a.db1", JoinLines(Lines("first", 3)), "39700,5");
    WriteContainer("updates/b.db1", JoinLines(Lines("second", 2)), "39650");
  }
  static std::vector<std::string> Expected(const std::vector<std::vector<std::string>>& parts) {
    std::vector<std::string> lines;
    for (const auto& part : parts) {
      lines.push_back("");
      lines.insert(lines.end(), part.begin(), part.end());
    }
    return lines;
  }
};

TEST_F(Merge, AppendsEveryPartAfterAnEmptyLineAndTakesTheLargestVersion) {
  WriteThreeParts();
  WriteStringToFile("updates/other.db2", "not for this database");
  TStartupDB db;
  db.LoadFromFile("dbase.nb1");
  ASSERT_TRUE(db.MergeUpdates("updates/", "*.db1"));

  std::vector<std::string> lines;
  double version = 0;
  ASSERT_EQ(TBaseDB::LoadContainer("dbase.nb1", lines, version), TContainerStatus::Ok);
  EXPECT_EQ(lines, Expected({Lines("old", 10), Lines("first", 3), Lines("second", 2)}));
  EXPECT_EQ(version, 39700.5);
  EXPECT_FALSE(std::filesystem::exists("updates/a.db1"));
  EXPECT_FALSE(std::filesystem::exists("updates/b.db1"));
  EXPECT_TRUE(std::filesystem::exists("updates/other.db2"));
  EXPECT_FALSE(std::filesystem::exists(std::string("dbase.nb1") + kDBNewFileSuffix));

  EXPECT_EQ(db.Count(), 10);  // memory is untouched until the caller reloads
  db.Reload();
  EXPECT_EQ(db.Count(), 15);
  EXPECT_EQ(db.Version(), 39700.5);
  TArrViruses found;
  EXPECT_EQ(db.FindItems("first1", "first.exe", found), 1);
}

// Update files are named by the server; a name outside ASCII (and outside the
// ANSI code page on Windows) is merged and removed like any other, never left
// out of a merge that still reports success.
TEST_F(Merge, UpdateFilesWithNamesOutsideAsciiAreMerged) {
  const std::string names[] = {"updates/upd\xC3\xA9.db1", "updates/\xD0\xBE\xD0\xB1\xD0\xBD.db1",
                               "updates/\xE6\x9B\xB4\xF0\x9F\x98\x80.db1"};
  WriteContainer("dbase.nb1", JoinLines(Lines("old", 10)), "39600");
  for (const std::string& name : names) WriteContainer(name, JoinLines(Lines(name, 1)), "39601");
  ASSERT_EQ(ListMatchingFiles("updates/", "*.db1").size(), std::size(names));
  TStartupDB db;
  db.LoadFromFile("dbase.nb1");
  ASSERT_TRUE(db.MergeUpdates("updates/", "*.db1"));
  for (const std::string& name : names) EXPECT_FALSE(FileExists(name)) << name;
  db.Reload();
  EXPECT_EQ(db.Count(), 10 + static_cast<int>(std::size(names)));
  EXPECT_EQ(db.Version(), 39601);
}

TEST_F(Merge, NothingToMergeLeavesTheDatabaseUntouched) {
  WriteContainer("dbase.nb1", JoinLines(Lines("old", 10)), "39600.25");
  const std::string before = Bytes("dbase.nb1");
  WriteStringToFile("updates/a.db2", "x");
  std::filesystem::create_directory("updates/dir.db1");
  TStartupDB db;
  db.LoadFromFile("dbase.nb1");
  EXPECT_FALSE(db.MergeUpdates("updates/", "*.db1"));
  EXPECT_FALSE(db.MergeUpdates("missing/", "*.db1"));
  EXPECT_EQ(Bytes("dbase.nb1"), before);
}

// The same content merges once, under whatever name: twice in one folder, or
// served again in a later run as new as the database (an older one is refused
// by its date already).
TEST_F(Merge, TheSameContentMergesOnceUnderAnyName) {
  WriteContainer("dbase.nb1", "", "1");
  WriteContainer("updates/a.db1", JoinLines(Lines("u", 3)), "2");
  WriteContainer("updates/b.db1", JoinLines(Lines("u", 3)), "2");
  const std::string update = Bytes("updates/a.db1");
  TStartupDB db;
  db.LoadFromFile("dbase.nb1");
  std::vector<TRejectedUpdate> rejected;
  ASSERT_TRUE(db.MergeUpdates("updates/", "*.db1", &rejected));
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0].name, "b.db1");
  EXPECT_EQ(rejected[0].reason, TRejectedUpdate::TReason::Replayed);
  db.Reload();
  EXPECT_EQ(db.Count(), 3);
  TArrViruses found;
  EXPECT_EQ(db.FindItems("u0", "u.exe", found), 1);

  const std::string before = Bytes("dbase.nb1");
  ASSERT_EQ(WriteStringToFile("updates/c.db1", update), TFileError::None);
  rejected.clear();
  EXPECT_FALSE(db.MergeUpdates("updates/", "*.db1", &rejected));
  EXPECT_EQ(Bytes("dbase.nb1"), before);
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0].reason, TRejectedUpdate::TReason::Replayed);
  // Another update of the same date is no replay.
  WriteContainer("updates/d.db1", JoinLines(Lines("v", 2)), "2");
  ASSERT_TRUE(db.MergeUpdates("updates/", "*.db1"));
  db.Reload();
  EXPECT_EQ(db.Count(), 5);
}

TEST_F(Merge, AMissingDatabaseIsMadeFromTheUpdates) {
  // No database file yet: it adds only its empty line.
  WriteContainer("updates/b.db1", JoinLines(Lines("u", 2)), "abc");  // a version that is no date counts as now
  TStartupDB db;
  db.LoadFromFile("dbase.nb1");
  const double before = NowDateTime();
  ASSERT_TRUE(db.MergeUpdates("updates/", "*.db1"));
  std::vector<std::string> lines;
  double version = 0;
  ASSERT_EQ(TBaseDB::LoadContainer("dbase.nb1", lines, version), TContainerStatus::Ok);
  EXPECT_EQ(lines, Expected({{}, Lines("u", 2)}));
  // Written with 15 significant digits: today's date-times keep about 10 microseconds.
  EXPECT_GE(version, before - 1e-9);
}

// An update file the merge refuses is moved aside and named, never dropped in
// silence nor left where every later merge of its database would fail on it;
// the database and its date stay as they were, and the next merge merges.
TEST_F(Merge, RefusedUpdatesAreNamedAndMovedAsideAndTheNextMergeMerges) {
  using TReason = TRejectedUpdate::TReason;
  const std::string good = EncodeContainer(JoinLines(Lines("good", 2)), "39700").bytes;
  // Lines short enough for the line cap to be met first, and long enough for
  // the size cap to be met first with fewer lines than it.
  const auto repeated = [](const std::string& line, std::size_t count) {
    std::string text;
    text.reserve((line.size() + 2) * count);
    for (std::size_t i = 0; i < count; ++i) text += line + "\r\n";
    return text;
  };
  const std::string halfTheLines = repeated("k\tX\tf\tc", kMaxDBLines / 2 + 1);
  const std::string longLine = std::string(190, 'k') + "\tX\tf\tc";
  const std::string halfTheSize = repeated(longLine, kMaxZipEntrySize / 2 / (longLine.size() + 2) + 1000);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name in updates/, bytes
    std::vector<std::string> refused;                        // in updates/rejected/ afterwards
    TReason reason;
    std::vector<std::string> waiting;  // still in updates/, merged by the next merge
  };
  const Case cases[] = {
      {"not a database", {{"a.db1", "garbage"}, {"b.db1", good}}, {"a.db1"}, TReason::NotADatabase, {"b.db1"}},
      {"cut short", {{"a.db1", good.substr(0, good.size() / 2)}, {"b.db1", good}}, {"a.db1"},
       TReason::NotADatabase, {"b.db1"}},
      {"together past the line cap",
       {{"a.db1", EncodeContainer(halfTheLines, "39701").bytes}, {"b.db1", EncodeContainer(halfTheLines, "39702").bytes}},
       {"a.db1", "b.db1"}, TReason::TooLarge, {}},
      {"together past the size cap",
       {{"a.db1", EncodeContainer(halfTheSize, "39701").bytes}, {"b.db1", EncodeContainer(halfTheSize, "39702").bytes}},
       {"a.db1", "b.db1"}, TReason::TooLarge, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("updates");
    std::filesystem::create_directory("updates");
    WriteContainer("dbase.nb1", JoinLines(Lines("old", 10)), "39600");
    std::filesystem::remove(std::string("dbase.nb1") + kMergeHistorySuffix);  // a fresh database each case
    for (const auto& [name, bytes] : c.files) ASSERT_EQ(WriteStringToFile("updates/" + name, bytes), TFileError::None);
    const std::string before = Bytes("dbase.nb1");
    TStartupDB db;
    db.LoadFromFile("dbase.nb1");
    std::vector<TRejectedUpdate> rejected;
    EXPECT_FALSE(db.MergeUpdates("updates/", "*.db1", &rejected));
    EXPECT_EQ(Bytes("dbase.nb1"), before);
    ASSERT_EQ(rejected.size(), c.refused.size());
    for (std::size_t i = 0; i < c.refused.size(); ++i) {
      EXPECT_EQ(rejected[i].name, c.refused[i]);
      EXPECT_EQ(rejected[i].reason, c.reason);
      EXPECT_TRUE(FileExists("updates/rejected/" + c.refused[i])) << c.refused[i];
    }
    EXPECT_EQ(ListMatchingFiles("updates/", "*.db1").size(), c.waiting.size());

    // A later update of this database merges, with whatever valid file waited.
    WriteContainer("updates/later.db1", JoinLines(Lines("later", 3)), "39800");
    rejected.clear();
    ASSERT_TRUE(db.MergeUpdates("updates/", "*.db1", &rejected));
    EXPECT_TRUE(rejected.empty());
    db.Reload();
    EXPECT_EQ(db.Count(), 10 + 3 + 2 * static_cast<int>(c.waiting.size()));
    EXPECT_EQ(db.Version(), 39800);
    EXPECT_TRUE(ListMatchingFiles("updates/", "*.db1").empty());
  }
}

// An update dated before the database it would change (an old file served
// again, or a downgrade) changes no byte of it and is set aside and named; the
// newer ones beside it merge, whatever their order, and one dated the same as
// the database is no downgrade.
TEST_F(Merge, AnUpdateOlderThanTheDatabaseChangesNothingAndIsNamed) {
  using TReason = TRejectedUpdate::TReason;
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, const char*>> files;  // name in updates/, version
    std::vector<std::string> refused;
    bool merged;
    int records;
    double version;
  };
  const Case cases[] = {
      {"older alone", {{"a.db1", "39500"}}, {"a.db1"}, false, 10, 39600},
      {"older beside newer ones", {{"a.db1", "39700"}, {"b.db1", "39500"}, {"c.db1", "39650"}}, {"b.db1"}, true,
       10 + 2 * 2, 39700},
      {"the same date", {{"a.db1", "39600"}}, {}, true, 10 + 2, 39600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("updates");
    std::filesystem::create_directory("updates");
    WriteContainer("dbase.nb1", JoinLines(Lines("old", 10)), "39600");
    for (const auto& [name, version] : c.files) WriteContainer("updates/" + name, JoinLines(Lines(name, 2)), version);
    const std::string before = Bytes("dbase.nb1");
    TStartupDB db;
    db.LoadFromFile("dbase.nb1");
    std::vector<TRejectedUpdate> rejected;
    EXPECT_EQ(db.MergeUpdates("updates/", "*.db1", &rejected), c.merged);
    if (!c.merged) {
      EXPECT_EQ(Bytes("dbase.nb1"), before);
    }
    ASSERT_EQ(rejected.size(), c.refused.size());
    for (std::size_t i = 0; i < c.refused.size(); ++i) {
      EXPECT_EQ(rejected[i].name, c.refused[i]);
      EXPECT_EQ(rejected[i].reason, TReason::Older);
      EXPECT_TRUE(FileExists("updates/rejected/" + c.refused[i]));
    }
    EXPECT_TRUE(ListMatchingFiles("updates/", "*.db1").empty());
    db.Reload();
    EXPECT_EQ(db.Count(), c.records);
    EXPECT_EQ(db.Version(), c.version);
  }
}

TEST_F(Merge, ALeftoverNewFileIsNotTakenForTheNewOne) {
  WriteThreeParts();
  WriteStringToFile(std::string("dbase.nb1") + kDBNewFileSuffix, std::string(5000, 'z'));
  TStartupDB db;
  db.LoadFromFile("dbase.nb1");
  ASSERT_TRUE(db.MergeUpdates("updates/", "*.db1"));
  db.Reload();
  EXPECT_EQ(db.Count(), 15);
  EXPECT_FALSE(std::filesystem::exists(std::string("dbase.nb1") + kDBNewFileSuffix));
}

// Loading and merging once unpacked the archive into a file of one fixed name,
// shared by every process: in the temporary folder for a load, in the current
// folder for a merge. Whatever holds such a name now (another program's file,
// here a folder) is in no load's or merge's way, and neither leaves a file in
// either folder.
TEST_F(Merge, LoadsAndMergesWriteNoFileOfTheirOwn) {
  const std::string sharedOnce[] = {GetTempDir() + "da0981312m.tmp", "da0981312m.tmp"};
  const auto listing = [](const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(PathOfText(dir))) names.push_back(TextOfPath(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const std::string& blocked : sharedOnce) {
    SCOPED_TRACE(blocked);
    WriteThreeParts();
    std::filesystem::remove(std::string("dbase.nb1") + kMergeHistorySuffix);  // the same parts again: a fresh database
    std::filesystem::create_directories(PathOfText(blocked + "/held"));
    const std::vector<std::string> tempBefore = listing(GetTempDir());
    const std::vector<std::string> hereBefore = listing(".");

    TStartupDB db;
    db.LoadFromFile("dbase.nb1");
    EXPECT_EQ(db.LoadStatus(), TContainerStatus::Ok);
    EXPECT_EQ(db.Count(), 10);
    ASSERT_TRUE(db.MergeUpdates("updates/", "*.db1"));
    db.Reload();
    EXPECT_EQ(db.LoadStatus(), TContainerStatus::Ok);
    EXPECT_EQ(db.Count(), 15);
    EXPECT_EQ(listing(GetTempDir()), tempBefore);
    // Only the database's history of what was merged into it, and its previous generation.
    std::vector<std::string> hereAfter = hereBefore;
    for (const char* suffix : {kMergeHistorySuffix, kDBPreviousSuffix}) {
      const std::string kept = std::string("dbase.nb1") + suffix;
      if (std::find(hereAfter.begin(), hereAfter.end(), kept) == hereAfter.end()) hereAfter.push_back(kept);
    }
    std::sort(hereAfter.begin(), hereAfter.end());
    EXPECT_EQ(listing("."), hereAfter);
    std::filesystem::remove_all(PathOfText(blocked));
  }
}

// A scan in another process loads the database while a merge replaces it (here
// a thread stands in for that process; on Windows the two meet the same way,
// through the file). Every load reads the whole old database or the whole new
// one, and every merge gets its file in place, waiting for the load if it must.
TEST_F(Merge, ALoadBesideAMergeReadsTheWholeOldOrTheWholeNewDatabase) {
  constexpr int kOld = 10, kAdded = 3, kRounds = 20;
  WriteContainer("dbase.nb1", JoinLines(Lines("old", kOld)), "1");
  struct TLoad {
    TContainerStatus status;
    std::size_t records;
  };
  std::vector<TLoad> loads;  // the loader's own until it is joined
  std::atomic<bool> merging{true};
  std::thread loader([&] {
    while (merging) {
      std::vector<std::string> lines;
      double version = 0;
      const TContainerStatus status = TBaseDB::LoadContainer("dbase.nb1", lines, version);
      loads.push_back({status, static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(),
                                                                      [](const std::string& l) { return !l.empty(); }))});
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  TStartupDB db;
  db.LoadFromFile("dbase.nb1");
  int merged = 0;
  for (int round = 0; round < kRounds; ++round) {
    WriteContainer("updates/u.db1", JoinLines(Lines("r" + std::to_string(round) + "-", kAdded)), "2");
    if (db.MergeUpdates("updates/", "*.db1")) ++merged;
  }
  merging = false;
  loader.join();

  EXPECT_EQ(merged, kRounds);
  db.Reload();
  EXPECT_EQ(db.Count(), kOld + kRounds * kAdded);
  ASSERT_FALSE(loads.empty());
  for (const TLoad& load : loads) {
    ASSERT_EQ(load.status, TContainerStatus::Ok);
    ASSERT_EQ((load.records - kOld) % kAdded, 0u) << load.records;
  }
}

// Merges of one database take turns through the lock the program installs: it
// is asked for by the database's name, held at every step until the merge is
// done, and a lock that cannot be had leaves everything for the next run, a
// journal of an interrupted merge included.
TEST_F(Merge, HoldsTheDatabasesLockThroughoutAndWaitsForTheNextRunWithoutIt) {
  WriteThreeParts();
  bool held = false;
  std::vector<std::string> askedFor;
  class THold : public TMergeLockHold {
  public:
    explicit THold(bool& held) : held_(held) { held_ = true; }
    ~THold() override { held_ = false; }

  private:
    bool& held_;
  };
  bool refuse = true;
  const TMergeLockHook previous = SetMergeLockHook([&](const std::string& file) -> std::unique_ptr<TMergeLockHold> {
    askedFor.push_back(file);
    if (refuse) return nullptr;
    return std::make_unique<THold>(held);
  });
  const std::string journal = std::string("dbase.nb1") + kMergeJournalSuffix;
  ASSERT_EQ(WriteStringToFile(journal, "left by a crash"), TFileError::None);
  const std::string before = Bytes("dbase.nb1");
  TStartupDB db;
  db.LoadFromFile("dbase.nb1");
  EXPECT_FALSE(db.MergeUpdates("updates/", "*.db1"));
  EXPECT_EQ(Bytes("dbase.nb1"), before);
  EXPECT_EQ(ListMatchingFiles("updates/", "*.db1").size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(journal));

  refuse = false;
  std::vector<bool> heldAtStep;
  SetMergeStopHook([&](TMergeStep) {
    heldAtStep.push_back(held);
    return false;
  });
  EXPECT_TRUE(db.MergeUpdates("updates/", "*.db1"));
  SetMergeStopHook({});
  SetMergeLockHook(previous);
  EXPECT_EQ(askedFor, (std::vector<std::string>{"dbase.nb1", "dbase.nb1"}));
  EXPECT_EQ(heldAtStep, std::vector<bool>(6, true));  // every step of a merge that keeps a previous generation
  EXPECT_FALSE(held);
  db.Reload();
  EXPECT_EQ(db.Count(), 15);
}

TEST_F(Merge, AFailedMergeKeepsTheDatabaseAndTheUpdates) {
  struct Case {
    const char* what;
    void (*breakIt)();
  };
  const Case cases[] = {
      // The new database file cannot be created.
      {"new file blocked", [] { std::filesystem::create_directory(std::string("dbase.nb1") + kDBNewFileSuffix); }},
      // The journal cannot be written.
      {"journal blocked", [] { std::filesystem::create_directory(std::string("dbase.nb1") + kMergeJournalSuffix); }},
  };
  for (const Case& c : cases) {
    WriteThreeParts();
    const std::string before = Bytes("dbase.nb1");
    c.breakIt();
    TStartupDB db;
    db.LoadFromFile("dbase.nb1");
    EXPECT_FALSE(db.MergeUpdates("updates/", "*.db1")) << c.what;
    EXPECT_EQ(Bytes("dbase.nb1"), before) << c.what;
    EXPECT_TRUE(std::filesystem::exists("updates/a.db1")) << c.what;
    EXPECT_TRUE(std::filesystem::exists("updates/b.db1")) << c.what;
    std::filesystem::remove_all(std::string("dbase.nb1") + kDBNewFileSuffix);
    std::filesystem::remove_all(std::string("dbase.nb1") + kMergeJournalSuffix);
  }
}

TEST_F(Merge, ADatabaseThatCannotBeReadIsNotReplacedByTheUpdatesAlone) {
  // A folder in place of the database: it exists, but no container can be read from it.
  std::filesystem::create_directory("dbase.nb1");
  WriteContainer("updates/a.db1", JoinLines(Lines("u", 2)), "2");
  TStartupDB db;
  db.LoadFromFile("dbase.nb1");
  EXPECT_FALSE(db.MergeUpdates("updates/", "*.db1"));
  EXPECT_TRUE(std::filesystem::is_directory("dbase.nb1"));
  EXPECT_TRUE(std::filesystem::exists("updates/a.db1"));
}
