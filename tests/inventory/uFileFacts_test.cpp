// The per-scan cache of file answers: it gives exactly the answers of its
// source, asks the source once per file name and question, and forgets
// everything on Clear, so a file that changes between scans is seen afresh.
#include "inventory/uFileFacts.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "support/uRedirectedFiles.h"

namespace {

// A source whose files can change, counting each question.
class TCountingFiles : public IFileFacts {
public:
  std::set<std::string> files;
  std::map<std::string, TFileVersionStrings> versions;
  std::map<std::string, int> existsAsked, versionAsked;
  bool raise = false;
  TPathSystem paths;  // a 32-bit system: paths are asked as written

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
  const TPathSystem& PathSystem() override { return paths; }
};

// The files of a 64-bit Windows as a process of the given bitness reaches them.
class TRedirectedFiles : public IFileFacts {
public:
  explicit TRedirectedFiles(bool process64) : paths_{true, process64, "C:\\Windows"} {}
  std::map<std::string, TFileVersionStrings> files;  // by real name, lower case; each with version information
  std::map<std::string, int> asked;

  bool FileExists(const std::string& name) override { return files.count(Reached(name)) != 0; }
  bool ReadVersionStrings(const std::string& name, TFileVersionStrings& strings) override {
    auto it = files.find(Reached(name));
    if (it == files.end()) return false;
    strings = it->second;
    return true;
  }
  const TPathSystem& PathSystem() override { return paths_; }

private:
  std::string Reached(const std::string& name) {
    ++asked[name];
    return FileReached(name, paths_.process64);
  }
  TPathSystem paths_;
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

// A class registered in the 32-bit view whose server path names System32 takes
// its strings from the SysWOW64 file; one in the 64-bit or a shared view from
// System32's own, whether the scanner is an i686 or an x86_64 program. The
// per-scan cache keeps the two files apart: one path, two questions.
TEST(FileFactsCache, ServerStringsComeFromTheFileTheItemsViewMeans) {
  using V = TRegView;
  struct Case {
    V view;
    const char* file;
    const char* company;
  };
  const Case cases[] = {
      {V::Bits32, "C:\\Windows\\System32\\srv.dll", "Maker 32"},
      {V::Bits64, "C:\\Windows\\System32\\srv.dll", "Maker 64"},
      {V::Default, "c:\\windows\\system32\\SRV.DLL", "Maker 64"},
      {V::Bits32, "C:\\Windows\\SysWOW64\\srv.dll", "Maker 32"},
      {V::Bits64, "C:\\Windows\\SysWOW64\\srv.dll", "Maker 32"},
      {V::Bits32, "C:\\Windows\\Sysnative\\srv.dll", "Maker 64"},
      {V::Bits32, "C:\\Windows\\System32\\only64.dll", "before"},  // no 32-bit copy: nothing read
      {V::Bits64, "C:\\Windows\\System32\\only64.dll", "Only 64"},
      {V::Bits32, "%SystemRoot%\\System32\\srv.dll", "before"},  // unexpanded: asked as written, not found
  };
  for (const bool process64 : {false, true}) {
    TRedirectedFiles system(process64);
    system.files["c:\\windows\\system32\\srv.dll"] = Strings("Maker 64", "Server 64");
    system.files["c:\\windows\\syswow64\\srv.dll"] = Strings("Maker 32", "Server 32");
    system.files["c:\\windows\\system32\\only64.dll"] = Strings("Only 64", "Server 64");
    TFileFactsCache cache(system);
    for (int round = 0; round < 2; ++round) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(process64 ? "x86_64 " : "i686 ") + c.file + " in the " +
                     std::string(RegViewName(c.view)) + " view, round " + std::to_string(round));
        TUnitInfo item;
        item.View = c.view;
        item.FileName = c.file;
        item.Company = "before";
        ApplyServerVersionStrings(cache, item.FileName, item);
        EXPECT_EQ(item.Company, c.company);
        EXPECT_EQ(item.FileName, c.file);  // what the list shows stays as registered
      }
    }
    for (const auto& [path, count] : system.asked) EXPECT_LE(count, 2) << path << ": asked again, not cached";
  }
}
