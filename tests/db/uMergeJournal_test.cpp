// Merging stays right when it is stopped dead at any moment, as a crash would
// stop it: the next merge adds nothing twice and loses nothing.
#include "db/uMergeJournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "db/uStartupDB.h"
#include "dbTestSupport.h"

namespace {

using namespace dbtest;

std::vector<std::string> Lines(const std::string& stem, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(stem + std::to_string(i) + "\tX\t" + stem + ".exe\tcomment");
  return lines;
}

// Stops every merge at one step while it lives.
class TStopAt {
public:
  explicit TStopAt(TMergeStep step) {
    SetMergeStopHook([step](TMergeStep now) { return now == step; });
  }
  ~TStopAt() { SetMergeStopHook({}); }
};

class MergeAfterCrash : public TScratchDirTest {
protected:
  void SetUp() override {
    TScratchDirTest::SetUp();
    std::filesystem::create_directory("updates");
    WriteContainer("dbase.nb1", JoinLines(Lines("old", 10)), "39600");
    WriteContainer("updates/a.db1", JoinLines(Lines("first", 3)), "39700");
    WriteContainer("updates/b.db1", JoinLines(Lines("second", 2)), "39650");
  }
  static int RecordsOnDisk() {
    TStartupDB db;
    db.LoadFromFile("dbase.nb1");
    return db.Count();
  }
};

TEST_F(MergeAfterCrash, TheNextMergeAddsNothingTwiceAndLosesNothing) {
  const TMergeStep steps[] = {TMergeStep::PreviousKept,     TMergeStep::NewFileWritten,
                              TMergeStep::JournalWritten,   TMergeStep::DatabaseReplaced,
                              TMergeStep::FirstUpdateDeleted, TMergeStep::UpdatesDeleted};
  for (const TMergeStep step : steps) {
    SCOPED_TRACE(static_cast<int>(step));
    SetUp();  // a fresh folder per crash point
    const std::string firstUpdate = ReadFileToString("updates/a.db1").data;
    TStartupDB db;
    db.LoadFromFile("dbase.nb1");
    {
      const TStopAt crash(step);
      EXPECT_FALSE(db.MergeUpdates("updates/", "*.db1"));
    }
    // Whatever the crash left, the database holds either the old records or all of them.
    const int afterCrash = RecordsOnDisk();
    EXPECT_TRUE(afterCrash == 10 || afterCrash == 15) << afterCrash;

    // The program starts again and merges what it finds.
    db.MergeUpdates("updates/", "*.db1");
    EXPECT_EQ(RecordsOnDisk(), 15);
    EXPECT_TRUE(ListMatchingFiles("updates/", "*").empty());
    EXPECT_FALSE(std::filesystem::exists(std::string("dbase.nb1") + kMergeJournalSuffix));
    EXPECT_FALSE(db.MergeUpdates("updates/", "*.db1"));
    EXPECT_EQ(RecordsOnDisk(), 15);
    // Wherever the crash came, the history knows what went in: the same file
    // served again under another name adds nothing.
    ASSERT_EQ(WriteStringToFile("updates/again.db1", firstUpdate), TFileError::None);
    std::vector<TRejectedUpdate> rejected;
    EXPECT_FALSE(db.MergeUpdates("updates/", "*.db1", &rejected));
    EXPECT_EQ(RecordsOnDisk(), 15);
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].reason, TRejectedUpdate::TReason::Replayed);
    TearDown();
  }
}

// A merge stopped dead leaves at most its scrambled new file and its journal
// beside the database (never an unscrambled archive); the next merge removes
// them, also when it finds nothing left to merge.
TEST_F(MergeAfterCrash, NothingTemporaryOutlivesTheNextMerge) {
  const auto listing = [] {
    std::vector<std::string> names;
    // The history of what was merged and the previous generation are kept on
    // purpose: nothing temporary.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
      const std::string name = entry.path().generic_string();
      if (!name.ends_with(kMergeHistorySuffix) && !name.ends_with(kDBPreviousSuffix)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const TMergeStep steps[] = {TMergeStep::PreviousKept,     TMergeStep::NewFileWritten,
                              TMergeStep::JournalWritten,   TMergeStep::DatabaseReplaced,
                              TMergeStep::FirstUpdateDeleted, TMergeStep::UpdatesDeleted};
  for (const TMergeStep step : steps) {
    for (const bool updatesLeft : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(step)) + (updatesLeft ? " with" : " without") + " updates");
      SetUp();
      TStartupDB db;
      db.LoadFromFile("dbase.nb1");
      {
        const TStopAt crash(step);
        db.MergeUpdates("updates/", "*.db1");
      }
      // The user emptied the folder meanwhile: the next merge has nothing to merge.
      if (!updatesLeft) {
        for (const std::string& name : ListMatchingFiles("updates/", "*")) DeleteFileNamed(name);
      }
      db.MergeUpdates("updates/", "*.db1");
      EXPECT_EQ(listing(), (std::vector<std::string>{"./dbase.nb1", "./updates"}));
      TearDown();
    }
  }
}

TEST_F(MergeAfterCrash, AFileDownloadedAgainUnderTheSameNameAfterTheCrashIsStillMerged) {
  TStartupDB db;
  db.LoadFromFile("dbase.nb1");
  {
    const TStopAt crash(TMergeStep::DatabaseReplaced);
    EXPECT_FALSE(db.MergeUpdates("updates/", "*.db1"));
  }
  // Same name, new content: it is not the file that was merged.
  WriteContainer("updates/a.db1", JoinLines(Lines("third", 4)), "39800");
  ASSERT_TRUE(db.MergeUpdates("updates/", "*.db1"));
  EXPECT_EQ(RecordsOnDisk(), 19);
}

TEST_F(MergeAfterCrash, ADamagedJournalProvesNothingAndIsDropped) {
  const std::string journal = std::string("dbase.nb1") + kMergeJournalSuffix;
  for (const char* text : {"", "nbmerge 1\r\n", "nbmerge 1\r\nzz 1\r\n", "other\r\n1 1\r\n"}) {
    ASSERT_EQ(WriteStringToFile(journal, text), TFileError::None);
    TStartupDB db;
    db.LoadFromFile("dbase.nb1");
    EXPECT_TRUE(RecoverInterruptedMerge("dbase.nb1")) << text;
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_EQ(ListMatchingFiles("updates/", "*.db1").size(), 2u);
  }
}

TEST(MergeHistory, KeepsTheNewestDigestsAndForgetsWhatIsDamaged) {
  std::vector<TContentDigest> digests;
  for (int i = 0; i < 3; ++i) digests.push_back(DigestOf(std::string(static_cast<std::size_t>(i), 'x')));
  EXPECT_EQ(ParseMergeHistory(FormatMergeHistory(digests)), digests);
  // Past the cap the oldest go.
  std::vector<TContentDigest> many(kMaxMergeHistory + 2, DigestOf("old"));
  many.push_back(DigestOf("newest"));
  const std::vector<TContentDigest> kept = ParseMergeHistory(FormatMergeHistory(many));
  ASSERT_EQ(kept.size(), kMaxMergeHistory);
  EXPECT_EQ(kept.back(), DigestOf("newest"));
  // A damaged history only forgets: it never refuses a file.
  for (const char* bad : {"", "nbmerged 2\r\n", "nbmerged 1\r\n1 2 3\r\n", "nbmerged 1\r\nzz 1\r\n",
                          "nbmerge 1\r\n1 2\r\n"}) {
    EXPECT_TRUE(ParseMergeHistory(bad).empty()) << bad;
  }
}

TEST(MergeJournal, FormatsAndParsesBack) {
  TMergeJournal journal;
  journal.database = DigestOf("new database");
  journal.updates = {{"updates/a b.db1", DigestOf("a")}, {"updates/c.db1", DigestOf("")}};
  const auto parsed = ParseMergeJournal(FormatMergeJournal(journal));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->database, journal.database);
  ASSERT_EQ(parsed->updates.size(), 2u);
  EXPECT_EQ(parsed->updates[0].file, "updates/a b.db1");
  EXPECT_EQ(parsed->updates[1].digest, DigestOf(""));
  for (const char* bad : {"nbmerge 1\r\n1 2\r\n3 4\r\n", "nbmerge 1\r\n1 2 3\r\n", "nbmerge 1\r\n-1 2\r\n"}) {
    EXPECT_FALSE(ParseMergeJournal(bad)) << bad;
  }
}

}  // namespace

// The previous generation of a database: kept by each merge that rewrites it,
// put back at once when the merged database in place does not load whole, and
// by hand.
class Rollback : public MergeAfterCrash {
protected:
  // Runs a hook at one step of the merge without stopping it there.
  class TActAt {
  public:
    TActAt(TMergeStep step, std::function<void()> act, std::optional<TMergeStep> stop = std::nullopt) {
      SetMergeStopHook([=](TMergeStep now) {
        if (now == step) act();
        return stop && now == *stop;
      });
    }
    ~TActAt() { SetMergeStopHook({}); }
  };
  static std::string Previous() { return Bytes(std::string("dbase.nb1") + kDBPreviousSuffix); }
};

TEST_F(Rollback, AMergedDatabaseThatDoesNotLoadWholeInPlaceIsReplacedByThePreviousOne) {
  const struct {
    const char* what;
    std::function<void()> spoil;
  } cases[] = {
      {"no database at all", [] { WriteStringToFile("dbase.nb1", "not a database"); }},
      {"fewer records than before", [] { WriteContainer("dbase.nb1", JoinLines(Lines("few", 5)), "39700"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const std::string before = Bytes("dbase.nb1");
    TStartupDB db;
    db.LoadFromFile("dbase.nb1");
    std::vector<TRejectedUpdate> rejected;
    {
      const TActAt spoil(TMergeStep::DatabaseReplaced, c.spoil);
      EXPECT_FALSE(db.MergeUpdates("updates/", "*.db1", &rejected));
    }
    EXPECT_EQ(Bytes("dbase.nb1"), before);
    EXPECT_EQ(Previous(), before);
    EXPECT_FALSE(std::filesystem::exists(std::string("dbase.nb1") + kMergeJournalSuffix));
    ASSERT_EQ(rejected.size(), 2u);
    for (const TRejectedUpdate& file : rejected) {
      EXPECT_EQ(file.reason, TRejectedUpdate::TReason::BrokeDatabase);
      EXPECT_TRUE(FileExists("updates/rejected/" + file.name));
    }
    // Nothing was taken in: served again, the same files merge.
    EXPECT_TRUE(ReadMergeHistory("dbase.nb1").empty());
    TearDown();
  }
}

// Stopped dead after the previous database is back, the journal still names
// the updates; the next merge sees that the database in place is not the one
// it describes and merges them, once.
TEST_F(Rollback, ACrashAfterPuttingThePreviousBackLosesNothing) {
  const std::string before = Bytes("dbase.nb1");
  TStartupDB db;
  db.LoadFromFile("dbase.nb1");
  {
    const TActAt spoil(TMergeStep::DatabaseReplaced, [] { WriteStringToFile("dbase.nb1", "x"); },
                       TMergeStep::RolledBack);
    EXPECT_FALSE(db.MergeUpdates("updates/", "*.db1"));
  }
  EXPECT_EQ(Bytes("dbase.nb1"), before);
  EXPECT_EQ(RecordsOnDisk(), 10);
  EXPECT_TRUE(db.MergeUpdates("updates/", "*.db1"));
  EXPECT_EQ(RecordsOnDisk(), 15);
  EXPECT_TRUE(ListMatchingFiles("updates/", "*").empty());
}

TEST_F(Rollback, ByHandPutsThePreviousGenerationBackOnce) {
  const std::string before = Bytes("dbase.nb1");
  const std::string firstUpdate = Bytes("updates/a.db1");
  EXPECT_EQ(RollBackDatabase("dbase.nb1"), TRollBack::NoPrevious);  // never merged
  TStartupDB db;
  db.LoadFromFile("dbase.nb1");
  ASSERT_TRUE(db.MergeUpdates("updates/", "*.db1"));
  const std::string merged = Bytes("dbase.nb1");
  EXPECT_EQ(Previous(), before);

  EXPECT_EQ(RollBackDatabase("dbase.nb1"), TRollBack::Restored);
  EXPECT_EQ(Bytes("dbase.nb1"), before);
  EXPECT_EQ(RecordsOnDisk(), 10);
  EXPECT_EQ(RollBackDatabase("dbase.nb1"), TRollBack::NoPrevious);  // one generation, used up
  // What was undone is not merged again when it is served again.
  ASSERT_EQ(WriteStringToFile("updates/a.db1", firstUpdate), TFileError::None);
  std::vector<TRejectedUpdate> rejected;
  EXPECT_FALSE(db.MergeUpdates("updates/", "*.db1", &rejected));
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0].reason, TRejectedUpdate::TReason::Replayed);

  // A previous generation that is no database is left alone, and so is the database.
  ASSERT_EQ(WriteStringToFile(std::string("dbase.nb1") + kDBPreviousSuffix, "damaged"), TFileError::None);
  EXPECT_EQ(RollBackDatabase("dbase.nb1"), TRollBack::PreviousUnreadable);
  EXPECT_EQ(Bytes("dbase.nb1"), before);
  EXPECT_NE(merged, before);
}

// A rollback stopped dead at any point leaves the merged database or the
// previous one, and the next rollback finishes it; the next merge leaves
// nothing temporary behind.
TEST_F(Rollback, ARollbackStoppedAtAnyPointIsFinishedByTheNext) {
  for (const TMergeStep step : {TMergeStep::RollbackWritten, TMergeStep::RollbackReplaced}) {
    SCOPED_TRACE(static_cast<int>(step));
    SetUp();
    const std::string before = Bytes("dbase.nb1");
    TStartupDB db;
    db.LoadFromFile("dbase.nb1");
    ASSERT_TRUE(db.MergeUpdates("updates/", "*.db1"));
    const std::string merged = Bytes("dbase.nb1");
    {
      const TStopAt crash(step);
      EXPECT_EQ(RollBackDatabase("dbase.nb1"), TRollBack::Failed);
    }
    const std::string afterCrash = Bytes("dbase.nb1");
    EXPECT_TRUE(afterCrash == merged || afterCrash == before);
    EXPECT_EQ(RollBackDatabase("dbase.nb1"), TRollBack::Restored);
    EXPECT_EQ(Bytes("dbase.nb1"), before);
    db.MergeUpdates("updates/", "*.db1");
    EXPECT_FALSE(std::filesystem::exists(std::string("dbase.nb1") + kDBNewFileSuffix));
    TearDown();
  }
}
