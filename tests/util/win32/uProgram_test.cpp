#include "util/win32/uProgram.h"

#include <windows.h>

#include <gtest/gtest.h>

TEST(SetCurrentDirToProgramDir, MakesTheProgramsFolderCurrent) {
  char original[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, original), 0u);
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(temp));  // as a start from a Run value at logon would

  ASSERT_TRUE(SetCurrentDirToProgramDir());
  char now[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, now), 0u);
  std::string dir = ProgramDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '\\');
  EXPECT_EQ(lstrcmpiA((std::string(now) + "\\").c_str(), dir.c_str()), 0) << now << " vs " << dir;
  // A bare name now reaches a file beside the program.
  std::string exeName = ProgramFileName().substr(dir.size());
  EXPECT_NE(GetFileAttributesA(exeName.c_str()), INVALID_FILE_ATTRIBUTES) << exeName;

  SetCurrentDirectoryA(original);
}
