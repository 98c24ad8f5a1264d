// Unique temporary names, writing without overwriting, and running a program
// to its end, against the real file system and processes under Wine.
#include "util/win32/uTempFile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/uCommandLine.h"
#include "util/uErrors.h"
#include "util/uUtils.h"
#include "util/win32/uProcessRun.h"

namespace {

// A folder of its own for one test, removed with its files afterwards.
class TTestFolder {
public:
  TTestFolder() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    path_ = std::string(temp) + "nb-tempfile-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TTestFolder() {
    for (const std::string& file : ListMatchingFiles(path_, "*")) DeleteFileA(file.c_str());
    RemoveDirectoryA(path_.c_str());
  }
  const std::string& Path() const { return path_; }
  std::string Create(const std::string& name, const std::string& bytes = "") const {
    WriteStringToFile(path_ + name, bytes);
    return path_ + name;
  }

private:
  std::string path_;
};

}  // namespace

TEST(TempFile, SystemNameIsATildeNameWithOurExtensionAndLeavesItsPlaceholder) {
  char folder[MAX_PATH];
  ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
  const std::string first = GetUniqueTempFileName(), second = GetUniqueTempFileName();
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(ExtractDirPart(name), folder);
    EXPECT_EQ(ExtractFileNamePart(name).front(), '~') << name;
    ASSERT_GT(name.size(), 4u);
    EXPECT_EQ(name.substr(name.size() - 4), ".~nb");
    EXPECT_FALSE(FileExists(name));
    const std::string placeholder = name.substr(0, name.size() - 4) + ".tmp";
    EXPECT_TRUE(FileExists(placeholder)) << placeholder;
    DeleteFileA(placeholder.c_str());
  }
  EXPECT_NE(first, second);
}

TEST(TempFile, ADrawnNameThatExistsIsDrawnAgain) {
  TTestFolder folder;
  folder.Create("~A1.~nb", "keep me");
  folder.Create("~A2.~nb");
  std::vector<std::string> draws = {folder.Path() + "~A1.tmp", folder.Path() + "~A2.tmp", folder.Path() + "~A3.tmp"};
  size_t next = 0;
  auto draw = [&] { return next < draws.size() ? draws[next++] : std::string(); };
  EXPECT_EQ(UniqueFileName(draw, ".~nb"), folder.Path() + "~A3.~nb");
  EXPECT_EQ(next, 3u);
  EXPECT_EQ(UniqueFileName(draw, ".~nb"), "");  // the source has no more names

  // Only the file name's extension is replaced, never a dot in a folder name.
  next = 0;
  draws = {"C:\\dotted.dir\\plain"};
  EXPECT_EQ(UniqueFileName(draw, ".~nb"), "C:\\dotted.dir\\plain.~nb");
}

TEST(TempFile, WriteNewFileNeverReplacesAFile) {
  TTestFolder folder;
  const std::string fresh = folder.Path() + "script.~nb";
  WriteNewFile(fresh, "line\r\n");
  EXPECT_EQ(ReadFileToString(fresh).data, "line\r\n");

  const std::string taken = folder.Create("taken.~nb", "old bytes");
  try {
    WriteNewFile(taken, "new bytes");
    ADD_FAILURE() << "no error";
  } catch (const ENbError& e) {
    const std::string prefix = "Cannot create file \"" + taken + "\". ";
    EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
    EXPECT_GT(std::string(e.what()).size(), prefix.size()) << "no system reason";
  }
  EXPECT_EQ(ReadFileToString(taken).data, "old bytes");
}

TEST(ProcessRun, RunAndWaitReturnsOnlyWhenTheProcessHasEnded) {
  TTestFolder folder;
  const std::string marker = folder.Path() + "marker.txt";
  // The marker is written after a pause: a run that did not wait would not see it.
  ASSERT_TRUE(RunAndWait("cmd /c ping -n 2 127.0.0.1 >nul & echo done>\"" + marker + "\""));
  EXPECT_TRUE(FileExists(marker));
  EXPECT_FALSE(RunAndWait("nb-no-such-program-" + std::to_string(GetCurrentProcessId()) + ".exe"));
}
