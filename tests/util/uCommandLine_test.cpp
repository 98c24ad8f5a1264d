#include "util/uCommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLine, ParametersOfACommandLine) {
  struct Case { const char* line; int n; const char* expected; };
  const Case cases[] = {
      {"\"c:\\program files\\app\\app.exe\" /min", 0, "c:\\program files\\app\\app.exe"},
      {"\"c:\\program files\\app\\app.exe\" /min", 1, "/min"},
      {"\"c:\\program files\\app\\app.exe\" /min", 2, ""},
      {"  \"\"  \"\"tool.exe  a", 0, "tool.exe"},  // leading pairs of empty quotes are skipped
      {"a\"b c\"d e", 0, "ab cd"},                // quotes switch quoting, are not kept
      {"a\"b c", 0, "ab c"},                       // an unclosed quote runs to the end
      {"\tx\ny", 1, "y"},                          // any character of code 32 or less separates
      {"", 0, ""},
      {"one", 3, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandLineParam(c.line, c.n), c.expected) << c.line << " #" << c.n;
  EXPECT_EQ(CommandLineParam(std::string_view("a\0 b", 4), 1), "");  // a zero byte ends the line
}

TEST(CommandLine, FileNameAndDirectoryParts) {
  struct Case { const char* path; const char* name; const char* dir; };
  const Case cases[] = {
      {"c:\\tools\\app.exe", "app.exe", "c:\\tools\\"},
      {"c:app.exe", "app.exe", "c:"},
      {"app.exe", "app.exe", ""},
      {"c:\\tools\\", "", "c:\\tools\\"},
      {"svc.exe /a\\b", "b", "svc.exe /a\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFileNamePart(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractDirPart(c.path), c.dir) << c.path;
  }
  // In a double-byte code page, 0x5C after a lead byte is not a backslash.
  auto lead = [](unsigned char c) { return c >= 0x81 && c <= 0x9F; };
  EXPECT_EQ(ExtractFileNamePart("c:\\x\\\x83\x5C" "a.exe", lead), "\x83\x5C" "a.exe");
  EXPECT_EQ(ExtractFileNamePart("c:\\x\\\x83\x5C" "a.exe"), "a.exe");
}

TEST(CommandLine, TrimAndReplace) {
  EXPECT_EQ(TrimText(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimText(" \x01 "), "");
  EXPECT_EQ(ReplaceAll("%windir%\\%windir%", "%windir%", "c:\\windows"), "c:\\windows\\c:\\windows");
  EXPECT_EQ(ReplaceAll("aaa", "aa", "a"), "aa");  // no rescanning of replaced text
  EXPECT_EQ(ReplaceAll("%WINDIR%", "%windir%", "x"), "%WINDIR%");  // case-sensitive
}
