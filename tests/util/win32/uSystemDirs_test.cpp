// What decides how this process opens the files a registry view names: the
// answers must be the running system's, since every file a scan or a removal
// touches is mapped by them.
#include "util/win32/uSystemDirs.h"

#include <gtest/gtest.h>

#include "util/uText.h"

TEST(SystemDirs, ThisPathSystemIsTheRunningProcesssAndSystems) {
  const TPathSystem& paths = ThisPathSystem();
  EXPECT_EQ(paths.process64, sizeof(void*) == 8);
  if (paths.process64) {
    EXPECT_TRUE(paths.system64) << "a 64-bit process runs on a 64-bit system only";
  }
  ASSERT_FALSE(paths.windowsDir.empty());
  EXPECT_NE(paths.windowsDir.back(), '\\');
  // Outside a terminal server session the shared Windows directory is the user's too.
  EXPECT_TRUE(EqualsIgnoringAsciiCase(paths.windowsDir, GetWindowsDir())) << paths.windowsDir;
  EXPECT_TRUE(EqualsIgnoringAsciiCase(GetSystemDir(), paths.windowsDir + "\\system32")) << GetSystemDir();
  EXPECT_EQ(&ThisPathSystem(), &paths);
}
