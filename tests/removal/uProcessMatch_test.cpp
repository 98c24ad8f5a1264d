#include "removal/uProcessMatch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ProcessMatch, OnlyTheSameFileNameMatchesCaseIgnored) {
  struct Case {
    const char* process;
    const char* target;
    bool match;
  };
  const Case cases[] = {
      {"explorer.exe", "EXPLORER.EXE", true},
      {"Explorer.EXE", "explorer.exe", true},
      {"C:\\Windows\\explorer.exe", "EXPLORER.EXE", true},  // a listed full path is reduced to its name
      {"explorer.exe", "C:\\Windows\\EXPLORER.EXE", true},
      {"plorer.exe", "EXPLORER.EXE", false},                // contained in the target
      {"e.exe", "EXPLORER.EXE", false},
      {"myexplorer.exe", "EXPLORER.EXE", false},            // contains the target
      {"explorer.exe.exe", "EXPLORER.EXE", false},
      {"", "EXPLORER.EXE", false},
      {"C:\\dir\\", "", false},
      {"\xC3\xA9t.exe", "\xC3\x89T.EXE", false},  // only ASCII letters fold: not e-acute
      {"\xC3\x89t.exe", "\xC3\x89T.EXE", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessNameMatches(c.process, c.target), c.match) << c.process << " / " << c.target;
}

const std::vector<TProcessEntry> kProcesses = {
    {"iexplore.exe", 10, "C:\\Program Files\\Internet Explorer\\iexplore.exe"},
    {"explorer.exe", 11, "C:\\Windows\\explorer.exe"},
    {"svchost.exe", 12, "C:\\Windows\\System32\\svchost.exe"},
    {"IEXPLORE.EXE", 13, ""},
    {"svchost.exe", 14, "C:\\Users\\x\\AppData\\svchost.exe"},
    {"explorer.exe", 15, "C:\\Windows\\explorer.exe"},
    {"tool.exe", 16, ""},
    {"xiexplore.exe", 17, ""},
};

TEST(ProcessMatch, ProcessesNamedTakesEveryMatchOrTheFirst) {
  EXPECT_EQ(ProcessesNamed(kProcesses, "IEXPLORE.EXE", false), (std::vector<std::uint32_t>{10, 13}));
  EXPECT_EQ(ProcessesNamed(kProcesses, "EXPLORER.EXE", true), (std::vector<std::uint32_t>{11}));
  EXPECT_TRUE(ProcessesNamed(kProcesses, "PLORE.EXE", false).empty());
}

TEST(ProcessMatch, ProcessOfFileWantsTheSamePathWhereItCanBeRead) {
  struct Case {
    const char* path;
    std::uint32_t id;
  };
  const Case cases[] = {
      {"c:\\users\\X\\appdata\\SVCHOST.EXE", 14},  // not the system's svchost listed before it
      {"C:\\Windows\\System32\\svchost.exe", 12},
      {"C:\\Elsewhere\\svchost.exe", 0},           // both paths readable, neither equal
      {"C:\\Elsewhere\\tool.exe", 16},             // path unreadable: the name decides
      {"tool.exe", 16},
      {"svchost.exe", 12},                         // no folder to compare: the first of the name
      {"C:\\Elsewhere\\plore.exe", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessOfFile(kProcesses, c.path), c.id) << c.path;
}

}  // namespace
