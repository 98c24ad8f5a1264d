/*
 * Checks GuardServerFile's decision on whether a removal may delete a threat's server file, using
 * table cases that give the system's protection answer and the other registrations found using
 * that file. In each case the threat is class {A} in a chosen registry view. Each case passes the
 * facts and the items removed in the same pass, then compares both MayTouchFile and the outcome
 * text. Class and Entry give every item the same library path, so the cases differ only in who
 * registers it.
 */
#include "removal/uFileGuard.h"

#include <gtest/gtest.h>

namespace {

// Builds a class item whose CLSID and Name are both the given id, so only id, kind and view tell
// two classes apart in the cases.
TUnitInfo Class(const std::string& id, TUnitKind kind = ukActiveX, TRegView view = TRegView::Default) {
  TUnitInfo item;
  item.Kind = kind;
  item.CLSID = id;
  item.Name = id;
  item.View = view;
  item.FileName = "C:\\Windows\\System32\\shared.dll";
  return item;
}

// Builds a startup or service entry whose file is a rundll32 command line naming the shared
// library, so the guard's outcome names it by Name, as in "startup entry Loader".
TUnitInfo Entry(TUnitKind kind, const std::string& name) {
  TUnitInfo item;
  item.Kind = kind;
  item.Name = name;
  item.RootKey = 0x80000002u;
  item.RegKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  item.FileName = "rundll32.exe C:\\Windows\\System32\\shared.dll,Start";
  return item;
}

}  // namespace

// Who else uses the file decides, not where it lies; the system's answers are
// given here as Wine cannot give them (no protected files, no catalogs).
TEST(FileGuard, AFileIsTouchedOnlyWhenNothingElseUsesItAndWindowsDoesNotProtectIt) {
  // In the cases, facts gives the protection answer first and the file's users second; together
  // lists items removed in the same pass.
  struct Case {
    const char* what;
    TServerFileFacts facts;
    std::vector<TUnitInfo> together;
    bool mayTouch;
    std::string outcome;
    TRegView threatView = TRegView::Default;  // the threat is class {A} of this view
  };
  const Case cases[] = {
      {"only the item uses it, in System32 or not", {false, {Class("{a}")}}, {}, true, ""},
      {"no user known at all", {false, {}}, {}, true, ""},
      {"Windows protects it", {true, {Class("{A}")}}, {}, false, "removed its keys only: Windows protects its file"},
      {"a second class of the same library", {false, {Class("{A}"), Class("{B}")}}, {}, false,
       "removed its keys only: its file also serves class {B}"},
      {"the second class goes in the same pass", {false, {Class("{A}"), Class("{B}")}}, {Class("{b}")}, true, ""},
      {"the item's own helper object registration is the same class",
       {false, {Class("{A}"), Class("{A}", ukBHO)}}, {}, true, ""},
      {"the same class id in the other view is another registration",
       {false, {Class("{A}", ukActiveX, TRegView::Bits64), Class("{A}", ukActiveX, TRegView::Bits32)}}, {}, false,
       "removed its keys only: its file also serves class {A}", TRegView::Bits64},
      {"an item of no particular view is the class of either view",
       {false, {Class("{A}", ukActiveX, TRegView::Bits64)}}, {}, true, ""},
      {"a startup entry and a service use it too",
       {false, {Entry(ukStartup, "Loader"), Entry(ukService, "Svc"), Class("{A}")}}, {}, false,
       "removed its keys only: its file also serves startup entry Loader and 1 more"},
      {"a class read twice counts once", {false, {Class("{B}"), Class("{b}")}}, {}, false,
       "removed its keys only: its file also serves class {B}"},
  };
  // Traced through the cases: class ids match without regard to letter case ({a}, {b}), and a BHO
  // of the threat's own id counts as the threat. A Default-view threat matches either view, but a
  // Bits64 threat does not match a Bits32 registration of the same id. "1 more" counts the service
  // listed after the startup entry.
  for (const Case& c : cases) {
    const TServerFileGuard guard = GuardServerFile(Class("{A}", ukActiveX, c.threatView), c.facts, c.together);
    EXPECT_EQ(guard.MayTouchFile, c.mayTouch) << c.what;
    EXPECT_EQ(guard.Outcome, c.outcome) << c.what;
  }
}
