// The console tools with a temporary folder, a program folder and update file
// names that hold letters outside ASCII and outside the ANSI code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/uBaseDB.h"
#include "db/uServiceDB.h"
#include "support/uRunProcess.h"
#include "support/uTestPaths.h"
#include "util/uUtils.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uWideText.h"

namespace {

std::string Pid() { return std::to_string(GetCurrentProcessId()); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Sets an environment variable of this process (and so of the children it
// starts) for the life of the guard.
class TEnvironmentGuard {
public:
  TEnvironmentGuard(const wchar_t* name, const std::string& value) : name_(name) {
    wchar_t old[MAX_PATH * 2] = L"";
    had_ = GetEnvironmentVariableW(name, old, MAX_PATH * 2) > 0;
    old_ = old;
    SetEnvironmentVariableW(name, Utf8ToWide(value).c_str());
  }
  ~TEnvironmentGuard() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
  TEnvironmentGuard(const TEnvironmentGuard&) = delete;
  TEnvironmentGuard& operator=(const TEnvironmentGuard&) = delete;

private:
  const wchar_t* name_;
  std::wstring old_;
  bool had_ = false;
};

bool MakeFolder(const std::string& path) { return CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr) != FALSE; }
void RemoveFolder(const std::string& path) {
  for (const std::string& file : ListMatchingFiles(path + "\\", "*")) DeleteFileNamed(file);
  RemoveDirectoryW(Utf8ToWide(path).c_str());
}
bool CopyInto(const std::string& file, const std::string& folder, const std::string& name) {
  return CopyFileW(Utf8ToWide(file).c_str(), Utf8ToWide(folder + "\\" + name).c_str(), FALSE) != FALSE;
}

const char* const kSampleDatabases[] = {"dbase.nb1", "dbase.nb2", "dbase.nb3", "dbase.nb4", "dbase.nb5"};

// Folder names: Latin accents (in code page 1252), Cyrillic, CJK and an emoji (not in it).
const char* const kFolderNames[] = {"tmpJos\xC3\xA9", "tmp\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD",
                                    "tmp\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"};

}  // namespace

// Loading writes the unscrambled archive to the temporary folder; with such a
// folder every database used to load empty ("cannot write the temporary archive").
TEST(NonAsciiFolders, DatabasesLoadThroughATemporaryFolderOfAnyName) {
  TServiceDB sample;
  sample.LoadFromFile(BuildPath("src/dbase.nb4"));
  ASSERT_GT(sample.Count(), 0);
  const std::string expected = sample.InfoText();

  for (const char* name : kFolderNames) {
    SCOPED_TRACE(name);
    const std::string temp = "C:\\" + std::string(name) + "-" + Pid();
    ASSERT_TRUE(MakeFolder(temp));
    TProcessResult result;
    {
      TEnvironmentGuard tmp(L"TMP", temp), tempVar(L"TEMP", temp);
      result = RunProcess(Quoted(BuildPath("tools/nbdb/nbdb.exe")) + " info " + Quoted(BuildPath("src/dbase.nb4")));
    }
    EXPECT_EQ(result.exitCode, 0u) << result.out;
    EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
    EXPECT_TRUE(ListMatchingFiles(temp + "\\", "*").empty());  // the archive went again
    RemoveFolder(temp);
  }
}

// An update file named by the server with such letters is merged, not silently left out.
TEST(NonAsciiFolders, UpdateFilesOfAnyNameAreMerged) {
  const std::string dir = GetTempDir() + "nb-merge \xC3\xA9\xD0\x98 " + Pid();  // arguments outside the code page too
  ASSERT_TRUE(MakeFolder(dir));
  ASSERT_TRUE(MakeFolder(dir + "\\updates"));
  ASSERT_TRUE(CopyInto(BuildPath("src/dbase.nb4"), dir, "dbase.nb4"));
  TServiceDB sample;
  sample.LoadFromFile(dir + "\\dbase.nb4");
  const TContainerBytes update = EncodeContainer("Extra\tX\textra.exe\tfrom the update\r\n", "99999");
  const std::string updateName = dir + "\\updates\\upd\xC3\xA9.db4";
  ASSERT_EQ(WriteStringToFile(updateName, update.bytes), TFileError::None);

  const TProcessResult result = RunProcess(Quoted(BuildPath("tools/nbdb/nbdb.exe")) + " merge " +
                                           Quoted(dir + "\\dbase.nb4") + " " + Quoted(dir + "\\updates\\\\") +
                                           " *.db4");
  EXPECT_EQ(result.exitCode, 0u) << result.out;
  EXPECT_NE(result.out.find("rewritten: v.99999"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(std::to_string(sample.Count() + 1) + " records."), std::string::npos) << result.out;
  EXPECT_FALSE(FileExists(updateName));
  RemoveFolder(dir + "\\updates");
  RemoveFolder(dir);
}

// A file named on the command line with letters outside the code page is the
// file the tool opens (through the ANSI argv it would be question marks).
TEST(NonAsciiFolders, NbpeOpensAFileNamedOnItsCommandLine) {
  for (const char* name : kFolderNames) {
    SCOPED_TRACE(name);
    const std::string folder = GetTempDir() + "pe " + name + "-" + Pid();
    ASSERT_TRUE(MakeFolder(folder));
    ASSERT_TRUE(CopyInto(BuildPath("tools/nbpe/nbpe.exe"), folder, std::string(name) + ".exe"));
    const TProcessResult result =
        RunProcess(Quoted(BuildPath("tools/nbpe/nbpe.exe")) + " " + Quoted(folder + "\\" + name + ".exe"));
    EXPECT_EQ(result.exitCode, 0u) << result.out;
    EXPECT_EQ(result.out.rfind("Executable format", 0), 0u) << result.out;
    RemoveFolder(folder);
  }
}

// The program finds its databases beside itself, and takes a database folder
// from its command line, whatever letters those folders hold.
TEST(NonAsciiFolders, NbscanFindsItsDatabasesInAFolderOfAnyName) {
  const std::string valueName = "Notepad-NbNames-" + Pid();
  const std::string runKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  {
    TRegKey run;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Utf8ToWide(runKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              run.put(), nullptr),
              ERROR_SUCCESS);
    const std::wstring data = L"notepad.exe";
    RegSetValueExW(run.get(), Utf8ToWide(valueName).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  }
  // The sample startup database calls notepad.exe legitimate; with no database
  // loaded the same value would be Unknown.

  for (const char* name : kFolderNames) {
    SCOPED_TRACE(name);
    const std::string folder = GetTempDir() + "prog " + name + "-" + Pid();
    ASSERT_TRUE(MakeFolder(folder));
    ASSERT_TRUE(CopyInto(BuildPath("src/nbscan.exe"), folder, "nbscan.exe"));
    for (const char* db : kSampleDatabases) ASSERT_TRUE(CopyInto(BuildPath(std::string("src/") + db), folder, db));

    const std::string runs[] = {Quoted(folder + "\\nbscan.exe") + " --no-wait --csv",
                                Quoted(BuildPath("src/nbscan.exe")) + " --no-wait --csv --db-dir " + Quoted(folder)};
    for (const std::string& command : runs) {
      SCOPED_TRACE(command);
      const TProcessResult result = RunProcess(command);
      EXPECT_NE(result.exitCode, 2u) << result.out;
      const std::size_t at = result.out.find("," + valueName + ",");
      ASSERT_NE(at, std::string::npos) << result.out;
      const std::size_t lineStart = result.out.rfind('\n', at) + 1;
      const std::string line = result.out.substr(lineStart, result.out.find('\r', at) - lineStart);
      EXPECT_EQ(line.rfind("Secure,Startup," + valueName + ",", 0), 0u) << line;
    }
    RemoveFolder(folder);
  }
  if (TRegKey run = OpenRegKey(kRegCurrentUser, runKey)) RegDeleteValueW(run.get(), Utf8ToWide(valueName).c_str());
}
