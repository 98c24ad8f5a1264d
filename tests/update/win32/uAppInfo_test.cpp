/*
 * Checks that ReadAppInfo turns a file's version resources into a product name, a product version
 * string and a version number, with zero and empty strings when they are bad or missing, and that
 * AppInfo() describes the running program.
 */
#include "update/win32/uAppInfo.h"

#include <gtest/gtest.h>

#include "support/uTestPaths.h"
#include "util/win32/uProgram.h"

TEST(ReadAppInfo, VersionNumberFromRealVersionResources) {
  struct Case { const char* file; std::int32_t number; const char* productVersion; };
  const Case cases[] = {
      {"tests/update/verfix_1401.dll", 1401, "v-1401"},
      {"tests/update/verfix_21003.dll", 21003, "v-21003"},  // components concatenated, not weighted
      {"tests/update/verfix_bad.dll", 0, "v-bad"},          // "1.4.x.1" is no number
      {"tests/update/no-such-file.dll", 0, ""},             // no version information: empty values
  };
  for (const Case& c : cases) {
    TAppInfo info = ReadAppInfo(BuildPath(c.file));
    EXPECT_EQ(info.VersionNumber, c.number) << c.file;
    EXPECT_EQ(info.ProductVersion, c.productVersion) << c.file;
  }
}

TEST(AppInfo, ThisReleaseFromTheProgramsOwnResources) {
  for (const std::string& file : {ProgramFileName(), BuildPath("src/Nettlebane.exe")}) {
    TAppInfo info = ReadAppInfo(file);
    EXPECT_EQ(info.ProductName, "Nettlebane") << file;
    EXPECT_EQ(info.ProductVersion, "1.4") << file;
    EXPECT_EQ(info.VersionNumber, 1401) << file;
  }
  // Comparing addresses shows AppInfo hands back one shared object on every call, not a fresh
  // read.
  EXPECT_EQ(&AppInfo(), &AppInfo());
  EXPECT_EQ(AppInfo().VersionNumber, 1401);
}
