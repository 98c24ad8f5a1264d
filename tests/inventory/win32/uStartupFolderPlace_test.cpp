// The Startup folders' files as items: folders of the test's own standing in
// for the user's, the common and another user's (the prefix's real folders are
// read by every other test's scan), real shortcuts written through the shell's
// link object, and a removal that takes the shortcut into the quarantine and
// gives it back byte for byte.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "inventory/uAutostartPlaces.h"
#include "inventory/uStartupApproved.h"
#include "inventory/win32/uShortcut.h"
#include "inventory/win32/uStartupCollector.h"
#include "inventory/win32/uStartupFolderPlace.h"
#include "removal/win32/uQuarantineStore.h"
#include "removal/win32/uRemovalRoutines.h"
#include "util/uText.h"
#include "util/uUtils.h"
#include "util/win32/uComObject.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uWideText.h"

namespace {

const std::string kPid = std::to_string(GetCurrentProcessId());

// Asks the shell with KF_FLAG_CREATE, so the folder exists afterwards; gives an empty string when
// no path comes back, and frees the shell's buffer either way.
std::string KnownFolderPath(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path);
  std::string folder = path ? WideToUtf8(path) : std::string();
  CoTaskMemFree(path);
  return folder;
}

// Creates the parent folders first, since the stream does not; binary mode keeps "\r\n" and other
// bytes exactly as given.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(PathOfText(path).parent_path());
  std::ofstream(PathOfText(path), std::ios::binary) << bytes;
}

// Reads the whole file in binary mode so it can be compared byte for byte; a file that cannot be
// opened reads as an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(PathOfText(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds a real shortcut through the shell's in-process link object and saves it through its
// IPersistFile; false if the object cannot be made, the interface is not given or the save fails.
bool WriteShortcut(const std::string& path, const std::string& target, const std::string& arguments) {
  TComObject<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put())))
    return false;
  link->SetPath(Utf8ToWide(target).c_str());
  link->SetArguments(Utf8ToWide(arguments).c_str());
  TComObject<IPersistFile> file;
  return SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.put())) &&
         SUCCEEDED(file->Save(Utf8ToWide(path).c_str(), TRUE));
}

// Three folders under a per-process temp root take the place of the system's Startup folders for
// each test. The user's and the common folder keep their marks under HKCU and HKLM, and the other
// user's under the test hive in HKEY_USERS, with the name that user's items must carry.
class StartupFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const std::string* folder : {&mine_, &common_, &otherFolder_})
      std::filesystem::create_directories(PathOfText(*folder));
    // The user's folder is listed a second time so that reading it twice would show up as
    // duplicate items in the expected list.
    OverrideStartupFolders(std::vector<TStartupFolder>{{mine_, kRegCurrentUser, "", ""},
                                                       {common_, kRegLocalMachine, "", ""},
                                                       {otherFolder_, kRegUsers, "\\" + hive_, "HOST\\other"},
                                                       {mine_, kRegCurrentUser, "", ""}});  // named twice, read once
  }
  // Drops the override first so later tests read the real folders. Then it removes the files File
  // recorded, the marks in marks_, the test hive and the whole temp root; the error code keeps a
  // failed removal from throwing.
  void TearDown() override {
    OverrideStartupFolders(std::nullopt);
    for (const std::string& file : files_) DeleteFileW(Utf8ToWide(file).c_str());
    if (TRegKey marks = OpenRegKey(kRegCurrentUser, StartupFolderMarksKey()))
      for (const std::string& name : marks_) RegDeleteValueA(marks.get(), name.c_str());
    RegDeleteTreeA(HKEY_USERS, hive_.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(PathOfText(root_), ignored);
  }
  // Records the path so TearDown deletes the file even when the test stops early.
  std::string File(const std::string& folder, const std::string& name) {
    files_.push_back(WithTrailingSeparator(folder) + name);
    return files_.back();
  }

  // Keeps COM set up for the test; the shell link object is created through it, so tests assert it
  // is usable first.
  TComApartment apartment_;
  std::vector<std::string> files_, marks_;
  std::string hive_ = "S-1-5-21-99-99-99-" + kPid;
  std::string root_ = WithTrailingSeparator(std::filesystem::temp_directory_path().string()) + "nbstartup-" + kPid;
  std::string mine_ = root_ + "\\mine", common_ = root_ + "\\common", otherFolder_ = root_ + "\\other";
};

}  // namespace

// Every file of the user's, the common and another user's folder is an item:
// a shortcut stands for what it starts, anything else for itself; a shortcut
// that cannot be read is one marked unread; desktop.ini is none.
TEST_F(StartupFolderTest, EveryFileIsAnItem) {
  ASSERT_TRUE(apartment_.usable());
  const std::string &mine = mine_, &common = common_;
  const std::string link = File(mine, "nbhost" + kPid + ".lnk");
  ASSERT_TRUE(WriteShortcut(link, "C:\\windows\\system32\\rundll32.exe", "c:\\nbf\\evil.dll,Start"));
  WriteBytes(File(mine, "nbscript" + kPid + ".bat"), "@echo off\r\n");
  // A ".lnk" that is no shortcut must still be an item: it is marked unread, and its command line
  // is its own quoted path.
  WriteBytes(File(mine, "nbbroken" + kPid + ".lnk"), "not a shortcut at all");
  WriteBytes(File(common, "nbcommon" + kPid + ".exe"), "MZ");
  WriteBytes(File(otherFolder_, "nbother" + kPid + ".vbs"), "x");
  // desktop.ini must be left out; the check runs on every Startup folder item, before the filter
  // on the process id.
  WriteBytes(File(otherFolder_, "desktop.ini"), "[.ShellClassInfo]\r\n");
  // The user turned the script off in Windows' settings.
  TRegKey marks = CreateRegKey(kRegCurrentUser, StartupFolderMarksKey());
  ASSERT_TRUE(marks);
  // A 12-byte binary value under the marks key, named after the file: the expected row for the
  // script reads it as "disabled by the user".
  const BYTE off[12] = {3};
  // Recorded so TearDown deletes the mark again.
  marks_.push_back("nbscript" + kPid + ".bat");
  RegSetValueExA(marks.get(), marks_.back().c_str(), 0, REG_BINARY, off, sizeof off);

  StartupCollection().Collect();
  std::vector<std::string> ours;
  for (int i = 0; i < StartupCollection().Count(); ++i) {
    const TUnitInfo& item = StartupCollection().Items(i);
    // Collect gathers every place, so only Startup folder items are looked at, and of those only
    // the ones named with this process's id.
    if (item.Place != TPlaceId::StartupFolder) continue;
    EXPECT_NE(item.Name, "desktop.ini");
    if (item.Name.find(kPid) == std::string::npos) continue;
    EXPECT_EQ(item.Kind, ukStartup);
    EXPECT_EQ(item.RegKey, "");
    // One row per item: name, command line, entry file, disabled text, "unread" if reading failed,
    // and user. A shortcut's command line is its quoted target followed by its arguments, and its
    // entry file is the .lnk itself.
    ours.push_back(item.Name + " | " + item.CommandLine + " | " + item.EntryFile + " | " + item.Disabled + " | " +
                   (item.ReadError.empty() ? "" : "unread") + " | " + item.User);
  }
  // Both lists are sorted because the order of items across the folders is not what is tested.
  std::sort(ours.begin(), ours.end());
  auto in = [](const std::string& folder, const std::string& name) { return WithTrailingSeparator(folder) + name; };
  std::vector<std::string> expected = {
      "nbbroken" + kPid + ".lnk | \"" + in(mine, "nbbroken" + kPid + ".lnk") + "\" | " +
          in(mine, "nbbroken" + kPid + ".lnk") + " |  | unread | ",
      "nbcommon" + kPid + ".exe | \"" + in(common, "nbcommon" + kPid + ".exe") + "\" | " +
          in(common, "nbcommon" + kPid + ".exe") + " |  |  | ",
      "nbhost" + kPid + ".lnk | \"C:\\windows\\system32\\rundll32.exe\" c:\\nbf\\evil.dll,Start | " + link +
          " |  |  | ",
      "nbother" + kPid + ".vbs | \"" + in(otherFolder_, "nbother" + kPid + ".vbs") + "\" | " +
          in(otherFolder_, "nbother" + kPid + ".vbs") + " |  |  | HOST\\other",
      "nbscript" + kPid + ".bat | \"" + in(mine, "nbscript" + kPid + ".bat") + "\" | " +
          in(mine, "nbscript" + kPid + ".bat") + " | disabled by the user |  | ",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ours, expected);
}

// A removal takes the shortcut, never its target, and the quarantine gives
// the shortcut back byte for byte.
TEST_F(StartupFolderTest, TheShortcutGoesIntoTheQuarantineAndComesBack) {
  ASSERT_TRUE(apartment_.usable());
  const std::string target = File(otherFolder_, "nbtarget.exe");
  WriteBytes(target, "MZ target");
  const std::string link = File(mine_, "nbremove" + kPid + ".lnk");
  ASSERT_TRUE(WriteShortcut(link, target, "/run"));
  const std::string before = ReadBytes(link);
  ASSERT_FALSE(before.empty());
  // The shortcut read back must give the target and arguments it was written with.
  const TShortcut read = ReadShortcut(link);
  EXPECT_EQ(read.Target, target);
  EXPECT_EQ(read.Arguments, "/run");

  // The item is filled by hand as the scan would fill it, with FileName lowercased.
  TUnitInfo item;
  item.Kind = ukStartup;
  item.Place = TPlaceId::StartupFolder;
  item.Name = "nbremove" + kPid + ".lnk";
  item.EntryFile = link;
  item.CommandLine = ShortcutCommandLine(read);
  item.FileName = LowerCaseAscii(target);
  // The quarantine lies inside the test root, so TearDown removes it as well.
  const std::string dir = WithTrailingSeparator(otherFolder_) + "quarantine\\";
  std::string outcome;
  TRemovalContext context;
  context.QuarantineDir = dir;
  ASSERT_TRUE(RemoveStartupItem(item, outcome, context)) << outcome;
  EXPECT_FALSE(std::filesystem::exists(PathOfText(link)));
  EXPECT_EQ(ReadBytes(target), "MZ target");  // the target stays
  // Gone already: nothing more to remove, nothing copied.
  EXPECT_FALSE(RemoveStartupItem(item, outcome, context));
  EXPECT_EQ(outcome, "not removed: its file is gone");

  // Exactly one entry, which shows the second, failed removal copied nothing.
  const std::vector<TListedEntry> entries = ListQuarantine(dir);
  ASSERT_EQ(entries.size(), 1u);
  std::string error;
  // Restoring by the entry's Id writes the shortcut back at its old path.
  ASSERT_TRUE(RestoreQuarantine(dir, entries[0].Id, error)) << error;
  EXPECT_EQ(ReadBytes(link), before);
}

// The folders a scan reads without a test's override: the user's and the
// common one, as the system names them, and another user's as the user's hive does.
TEST_F(StartupFolderTest, TheSystemsFoldersAndAnotherUsersAsItsHiveNamesIt) {
  // Without the override, StartupFolders reads the system's folders rather than the fixture's.
  OverrideStartupFolders(std::nullopt);
  // Another user's folder is found through the Startup value under Shell Folders in that user's
  // hive, written here into the test hive.
  TRegKey folders =
      CreateRegKey(kRegUsers, hive_ + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
  ASSERT_TRUE(folders);
  WriteRegString(folders.get(), "Startup", "C:\\Profiles\\other\\Startup");
  EXPECT_EQ(UsersStartupFolder(hive_), "C:\\Profiles\\other\\Startup");
  // A hive without that value names no folder.
  EXPECT_EQ(UsersStartupFolder(hive_ + "-none"), "");
  // Expected in this order: the user's folder, the common one, then one per listed hive, each
  // carrying its user name.
  const std::vector<TStartupFolder> read = StartupFolders({{hive_, "HOST\\other"}});
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].Path, KnownFolderPath(FOLDERID_Startup));
  EXPECT_EQ(read[0].MarksRoot, kRegCurrentUser);
  EXPECT_EQ(read[1].Path, KnownFolderPath(FOLDERID_CommonStartup));
  EXPECT_EQ(read[1].MarksRoot, kRegLocalMachine);
  EXPECT_EQ(read[2].Path, "C:\\Profiles\\other\\Startup");
  EXPECT_EQ(read[2].MarksPrefix, "\\" + hive_);
  EXPECT_EQ(read[2].User, "HOST\\other");
  // The user's real folder lies under the Start Menu's Programs folder.
  EXPECT_NE(read[0].Path.find("\\Start Menu\\Programs\\"), std::string::npos) << read[0].Path;
}
