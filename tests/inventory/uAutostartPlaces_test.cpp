#include "inventory/uAutostartPlaces.h"

#include <gtest/gtest.h>

#include <set>

#include "inventory/uStartupApproved.h"

namespace {

TEST(AutostartPlaces, EveryPlaceHasOneRowANameAndTheKeysItsRemovalNeeds) {
  std::set<std::string> names;
  std::set<TPlaceId> ids;
  for (const TAutostartPlace& place : AutostartPlaces()) {
    SCOPED_TRACE(place.Name);
    EXPECT_TRUE(ids.insert(place.Id).second);
    EXPECT_TRUE(names.insert(place.Name).second);
    EXPECT_EQ(PlaceOfName(place.Name), place.Id);
    EXPECT_EQ(&AutostartPlace(place.Id), &place);
    EXPECT_NE(place.Scope, 0);
    // Every place read from the registry names its key, below the root.
    if (place.Removal != TPlaceRemoval::Kind && place.Removal != TPlaceRemoval::File &&
        place.Removal != TPlaceRemoval::Task) {
      ASSERT_NE(place.Keys[0], nullptr);
      for (const char* key : place.Keys) {
        if (!key) continue;
        EXPECT_NE(key[0], '\\') << key;
      }
    }
    if (place.Removal == TPlaceRemoval::ListEntry) {
      EXPECT_NE(*place.Separators, '\0');
    }
  }
  EXPECT_EQ(PlaceName(TPlaceId::None), "");
  EXPECT_FALSE(PlaceOfName("Nowhere").has_value());
  EXPECT_EQ(PlaceOfName("winlogon\\userinit"), TPlaceId::WinlogonUserinit);
}

TEST(AutostartPlaces, OnlyTheMachinesShellAndUserinitHaveADefault) {
  const TAutostartPlace& userinit = AutostartPlace(TPlaceId::WinlogonUserinit);
  const TAutostartPlace& shell = AutostartPlace(TPlaceId::WinlogonShell);
  EXPECT_EQ(ListDefault(userinit, kRegLocalMachine, "D:\\WIN\\system32"), "D:\\WIN\\system32\\userinit.exe,");
  EXPECT_EQ(ListDefault(shell, kRegLocalMachine, "C:\\Windows\\system32"), "explorer.exe");
  EXPECT_EQ(ListDefault(shell, kRegCurrentUser, "C:\\Windows\\system32"), "");
  EXPECT_EQ(ListDefault(shell, kRegUsers, "C:\\Windows\\system32"), "");
  EXPECT_EQ(ListDefault(AutostartPlace(TPlaceId::AppInitDlls), kRegLocalMachine, "C:\\x"), "");
}

TEST(StartupApproved, MarksAndTheirKeys) {
  struct Mark {
    std::string data;
    bool disabled;
  };
  const Mark marks[] = {
      {std::string("\x02\0\0\0\0\0\0\0\0\0\0\0", 12), false},
      {std::string("\x06\0\0\0", 4), false},
      {std::string("\x03\0\0\0\x10\x20\x30\x40\x50\x60\x70\x01", 12), true},
      {std::string("\x07", 1), true},
      {"", false},
  };
  for (const Mark& m : marks) EXPECT_EQ(MarksDisabled(m.data), m.disabled) << int(m.data.empty() ? -1 : m.data[0]);

  constexpr char kMarks[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\";
  EXPECT_EQ(StartupApprovedKeyOf("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", TRegView::Bits64),
            std::string("\\") + kMarks + "Run");
  EXPECT_EQ(StartupApprovedKeyOf("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", TRegView::Bits32),
            std::string("\\") + kMarks + "Run32");
  EXPECT_EQ(StartupApprovedKeyOf("\\S-1-5-21-1\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RUN", TRegView::Default),
            std::string("\\S-1-5-21-1\\") + kMarks + "Run");
  for (const char* other : {"\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                            "\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run",
                            "\\XSoftware\\Microsoft\\Windows\\CurrentVersion\\Run", ""})
    EXPECT_EQ(StartupApprovedKeyOf(other, TRegView::Default), "") << other;
}

}  // namespace
