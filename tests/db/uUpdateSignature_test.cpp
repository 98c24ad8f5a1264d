#include "db/uUpdateSignature.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "db/uMergeJournal.h"
#include "db/uStartupDB.h"
#include "dbTestSupport.h"

using namespace dbtest;

namespace {

// A stand-in for the system's check: a "signature" is the text below made of
// the content's digest, so a changed byte or another file's signature fails.
std::string FakeSignature(std::string_view content) { return "signed " + std::to_string(DigestOf(content).hash); }

// Installs the fake check for one test and restores the default after it.
class TFakeSigning {
public:
  explicit TFakeSigning(bool allowUnsigned) {
    SetUpdateSigning({[](std::string_view content, std::string_view signature) {
                        return signature == FakeSignature(content);
                      },
                      allowUnsigned});
  }
  ~TFakeSigning() { SetUpdateSigning({}); }
};

std::vector<std::string> Records(std::string_view prefix, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(std::string(prefix) + std::to_string(i) + "\tX\tx.exe\tx");
  return lines;
}

class SignedMerge : public TScratchDirTest {
protected:
  void SetUp() override {
    TScratchDirTest::SetUp();
    std::filesystem::create_directory("updates");
    WriteContainer("dbase.nb1", JoinLines(Records("old", 10)), "39600");
  }
};

}  // namespace

// What a merge makes of each update file's signature, with unsigned files
// refused or allowed. Any file not taken sets itself and its signature aside
// and keeps the whole merge from changing the database; the signed files then
// wait with their signatures for the next merge.
TEST_F(SignedMerge, OnlyFilesATrustedKeySignedMergeAndOneForgedFileStopsTheMerge) {
  using TReason = TRejectedUpdate::TReason;
  enum class TSig { Good, None, OfOtherBytes, TooLong };
  struct Case {
    const char* what;
    bool allowUnsigned;
    std::vector<std::pair<std::string, TSig>> files;  // in updates/, each 2 records dated 39700
    std::vector<std::pair<std::string, TReason>> refused;
    int records;  // after the merge
  };
  const Case cases[] = {
      {"every file signed", false, {{"a.db1", TSig::Good}, {"b.db1", TSig::Good}}, {}, 10 + 2 * 2},
      {"one unsigned beside a signed one", false, {{"a.db1", TSig::Good}, {"b.db1", TSig::None}},
       {{"b.db1", TReason::Unsigned}}, 10},
      {"a changed file or another key's signature", false, {{"a.db1", TSig::OfOtherBytes}},
       {{"a.db1", TReason::BadSignature}}, 10},
      {"a signature file too long to be one", false, {{"a.db1", TSig::TooLong}}, {{"a.db1", TReason::BadSignature}},
       10},
      {"unsigned allowed", true, {{"a.db1", TSig::None}, {"b.db1", TSig::Good}}, {}, 10 + 2 * 2},
      {"unsigned allowed, but a bad signature is still refused", true,
       {{"a.db1", TSig::None}, {"b.db1", TSig::OfOtherBytes}}, {{"b.db1", TReason::BadSignature}}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFakeSigning signing(c.allowUnsigned);
    std::filesystem::remove_all("updates");
    std::filesystem::create_directory("updates");
    std::filesystem::remove(std::string("dbase.nb1") + kMergeHistorySuffix);  // the last case's merges
    WriteContainer("dbase.nb1", JoinLines(Records("old", 10)), "39600");
    for (const auto& [name, sig] : c.files) {
      const std::string file = "updates/" + name;
      WriteContainer(file, JoinLines(Records(name, 2)), "39700");
      const std::string bytes = Bytes(file);
      if (sig == TSig::Good) WriteStringToFile(file + ".sig", FakeSignature(bytes));
      if (sig == TSig::OfOtherBytes) WriteStringToFile(file + ".sig", FakeSignature(bytes + "x"));
      if (sig == TSig::TooLong) WriteStringToFile(file + ".sig", FakeSignature(bytes) + std::string(2000, ' '));
    }
    const std::string before = Bytes("dbase.nb1");
    TStartupDB db;
    db.LoadFromFile("dbase.nb1");
    std::vector<TRejectedUpdate> rejected;
    const bool merged = db.MergeUpdates("updates/", "*.db1", &rejected);
    EXPECT_EQ(merged, c.refused.empty());
    ASSERT_EQ(rejected.size(), c.refused.size());
    for (std::size_t i = 0; i < c.refused.size(); ++i) {
      EXPECT_EQ(rejected[i].name, c.refused[i].first);
      EXPECT_EQ(rejected[i].reason, c.refused[i].second);
      EXPECT_TRUE(FileExists("updates/rejected/" + c.refused[i].first));
      EXPECT_FALSE(FileExists("updates/" + c.refused[i].first + ".sig"));
    }
    if (merged) {
      // Merged files go with their signatures.
      EXPECT_TRUE(ListMatchingFiles("updates/", "*").empty());
    } else {
      EXPECT_EQ(Bytes("dbase.nb1"), before);
      for (const auto& [name, sig] : c.files) {
        const bool refused = std::any_of(c.refused.begin(), c.refused.end(),
                                         [&](const auto& r) { return r.first == name; });
        EXPECT_EQ(FileExists("updates/" + name), !refused) << name;
      }
    }
    db.Reload();
    EXPECT_EQ(db.Count(), c.records);
  }
}

// The date of an unsigned file is not believed: it is refused as unsigned,
// never as older, and no history remembers its content.
TEST_F(SignedMerge, AnUnsignedFileIsNotReadForItsDateOrContent) {
  TFakeSigning signing(false);
  WriteContainer("updates/old.db1", JoinLines(Records("o", 2)), "39000");
  TStartupDB db;
  db.LoadFromFile("dbase.nb1");
  std::vector<TRejectedUpdate> rejected;
  EXPECT_FALSE(db.MergeUpdates("updates/", "*.db1", &rejected));
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0].reason, TRejectedUpdate::TReason::Unsigned);
  EXPECT_TRUE(ReadMergeHistory("dbase.nb1").empty());
}

// Without an installed check (host tools, and tests that merge their own
// files) nothing is asked; with one, a missing signature is told apart from
// a bad one.
TEST_F(SignedMerge, TheCheckSaysWhatItFound) {
  WriteStringToFile("updates/a.db1", "content");
  EXPECT_EQ(CheckUpdateSignature("updates/a.db1", "content"), TUpdateTrust::Unchecked);
  TFakeSigning signing(false);
  EXPECT_EQ(CheckUpdateSignature("updates/a.db1", "content"), TUpdateTrust::Unsigned);
  WriteStringToFile("updates/a.db1.sig", FakeSignature("content"));
  EXPECT_EQ(CheckUpdateSignature("updates/a.db1", "content"), TUpdateTrust::Trusted);
  EXPECT_EQ(CheckUpdateSignature("updates/a.db1", "contenT"), TUpdateTrust::BadSignature);
}
