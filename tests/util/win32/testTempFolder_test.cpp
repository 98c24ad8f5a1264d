// The temporary folder CTest gives each Wine test entry (tests/support/win32/
// uTestMain.cpp): the entries run side by side only because database loads in
// one never meet those of another in a shared folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/uRunProcess.h"
#include "util/uUtils.h"

TEST(TestTempFolder, ThisProgramAndTheProcessesItStartsUseTheEntrysOwnFolder) {
  const char* name = std::getenv("NB_TEST_TEMP");
  if (!name || !*name) GTEST_SKIP() << "run outside CTest: the program keeps the folder it was given";
  const std::string folder = GetTempDir();
  const std::string ending = std::string("\\") + name + "\\";
  ASSERT_GE(folder.size(), ending.size());
  EXPECT_EQ(folder.substr(folder.size() - ending.size()), ending) << folder;
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << folder;
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);

  // Programs the tests start (the scanner, the main program) inherit both names.
  for (const char* variable : {"TEMP", "TMP"}) {
    const TProcessResult child = RunProcess(std::string("cmd /c echo %") + variable + "%");
    EXPECT_EQ(child.exitCode, 0u) << child.out;
    EXPECT_EQ(child.out, folder + "\r\n") << variable;
  }
}
