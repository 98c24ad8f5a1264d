// The per-scan cache of file answers: it gives exactly the answers of its
// source, asks the source once per file name and question, and forgets
// everything on Clear, so a file that changes between scans is seen afresh.
#include "inventory/uFileFacts.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace {

// A source whose files can change, counting each question.
class TCountingFiles : public IFileFacts {
public:
  std::set<std::string> files;
  std::map<std::string, TFileVersionStrings> versions;
  std::map<std::string, int> existsAsked, versionAsked;
  bool raise = false;

  bool FileExists(const std::string& name) override {
    ++existsAsked[name];
    if (raise) throw std::runtime_error("unreadable");
    return files.count(name) != 0;
  }
  bool ReadVersionStrings(const std::string& name, TFileVersionStrings& strings) override {
    ++versionAsked[name];
    if (raise) throw std::runtime_error("unreadable");
    auto it = versions.find(name);
    if (it == versions.end()) return false;
    strings = it->second;
    return true;
  }
};

TFileVersionStrings Strings(const char* company, const char* description) {
  TFileVersionStrings strings;
  strings.CompanyName = company;
  strings.FileDescription = description;
  strings.FileVersion = "1.0";
  return strings;
}

}  // namespace

TEST(FileFactsCache, GivesTheSourcesAnswersAskingOncePerFile) {
  TCountingFiles source;
  source.files = {"c:\\a.dll", "c:\\noversion.exe"};
  source.versions["c:\\a.dll"] = Strings("Maker A", "Library A");
  TFileFactsCache cache(source);
  struct Case {
    const char* file;
    bool exists, hasVersion;
    const char* company;
  };
  const Case cases[] = {
      {"c:\\a.dll", true, true, "Maker A"},
      {"c:\\noversion.exe", true, false, "kept"},
      {"c:\\missing.dll", false, false, "kept"},
      {"", false, false, "kept"},
      {"C:\\A.DLL", false, false, "kept"},  // another spelling is another question, asked of the source
  };
  for (int round = 0; round < 3; ++round) {  // a thousand items may name the same few files
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.file) + " round " + std::to_string(round));
      EXPECT_EQ(cache.FileExists(c.file), c.exists);
      TFileVersionStrings strings;
      strings.CompanyName = "kept";
      EXPECT_EQ(cache.ReadVersionStrings(c.file, strings), c.hasVersion);
      EXPECT_EQ(strings.CompanyName, c.company);  // untouched without version information
    }
  }
  for (const Case& c : cases) {
    EXPECT_EQ(source.existsAsked[c.file], 1) << c.file;
    EXPECT_EQ(source.versionAsked[c.file], 1) << c.file;
  }
}

TEST(FileFactsCache, ClearForgetsSoAChangedFileIsSeenAfresh) {
  TCountingFiles source;
  TFileFactsCache cache(source);
  const std::string file = "c:\\tool.exe";
  TFileVersionStrings strings;
  EXPECT_FALSE(cache.FileExists(file));
  EXPECT_FALSE(cache.ReadVersionStrings(file, strings));

  // The file appears: the same scan keeps its first answer...
  source.files.insert(file);
  source.versions[file] = Strings("First", "first");
  EXPECT_FALSE(cache.FileExists(file));
  // ...the next one, after Clear, sees it.
  cache.Clear();
  EXPECT_TRUE(cache.FileExists(file));
  ASSERT_TRUE(cache.ReadVersionStrings(file, strings));
  EXPECT_EQ(strings.CompanyName, "First");

  // It changes, then goes.
  source.versions[file] = Strings("Second", "second");
  cache.Clear();
  ASSERT_TRUE(cache.ReadVersionStrings(file, strings));
  EXPECT_EQ(strings.CompanyName, "Second");
  source.files.clear();
  source.versions.clear();
  cache.Clear();
  EXPECT_FALSE(cache.FileExists(file));
  EXPECT_FALSE(cache.ReadVersionStrings(file, strings));
}

TEST(FileFactsCache, AQuestionThatRaisedIsAskedAgain) {
  TCountingFiles source;
  source.files = {"c:\\a.dll"};
  source.versions["c:\\a.dll"] = Strings("Maker A", "Library A");
  TFileFactsCache cache(source);
  source.raise = true;
  TFileVersionStrings strings;
  EXPECT_THROW(cache.FileExists("c:\\a.dll"), std::runtime_error);
  EXPECT_THROW(cache.ReadVersionStrings("c:\\a.dll", strings), std::runtime_error);
  source.raise = false;
  EXPECT_TRUE(cache.FileExists("c:\\a.dll"));
  EXPECT_TRUE(cache.ReadVersionStrings("c:\\a.dll", strings));
  EXPECT_EQ(strings.CompanyName, "Maker A");
}

TEST(FileFactsCache, ServerStringsComeOnlyFromAnExistingFileWithVersionInformation) {
  TCountingFiles source;
  source.files = {"c:\\a.dll", "c:\\plain.dll"};
  source.versions["c:\\a.dll"] = Strings("Maker A", "Library A");
  source.versions["c:\\gone.dll"] = Strings("Gone", "not there");  // readable, but no such file
  struct Case {
    const char* file;
    const char* company;
    const char* description;
  };
  const Case cases[] = {
      {"c:\\a.dll", "Maker A", "Library A"},
      {"c:\\plain.dll", "before", "before too"},
      {"c:\\gone.dll", "before", "before too"},
      {"%SystemRoot%\\system32\\x.dll", "before", "before too"},
  };
  for (const Case& c : cases) {
    TUnitInfo item;
    item.Company = "before";
    item.Description = "before too";
    ApplyServerVersionStrings(source, c.file, item);
    EXPECT_EQ(item.Company, c.company) << c.file;
    EXPECT_EQ(item.Description, c.description) << c.file;
  }
}
