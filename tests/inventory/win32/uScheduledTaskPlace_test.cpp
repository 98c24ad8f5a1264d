// Scheduled tasks read from task files written as the scheduler writes them
// (Wine's scheduler keeps no task's actions), in a folder of the test's own,
// and a task removed with its keys of the scheduler's cache and put back.
#include "inventory/win32/uScheduledTaskPlace.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "inventory/uAutostartPlaces.h"
#include "inventory/win32/uStartupCollector.h"
#include "inventory/win32/uStartupFolderPlace.h"
#include "removal/win32/uQuarantineStore.h"
#include "removal/win32/uRemovalRoutines.h"
#include "uRegistrySandbox.h"
#include "util/uUtils.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uWideText.h"

namespace {

// Suffix for the test's file, task and key names, so two test programs running at once in the same
// prefix never share them.
const std::string kPid = std::to_string(GetCurrentProcessId());

// Builds a task file with author Nb and a logon trigger. The settings' Enabled follows enabled,
// and actions goes in unchanged, so it must already be escaped XML, as with &amp; below.
std::string Task(const std::string& actions, bool enabled = true) {
  return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
         "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
         "  <RegistrationInfo><Author>Nb</Author></RegistrationInfo>\r\n"
         "  <Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>\r\n"
         "  <Settings><Enabled>" +
         std::string(enabled ? "true" : "false") + "</Enabled></Settings>\r\n  <Actions Context=\"Author\">" +
         actions + "</Actions>\r\n</Task>\r\n";
}

// As the scheduler writes its files: UTF-16 LE with a byte-order mark.
std::string Utf16(const std::string& text) {
  // wchar_t is two bytes here, so wide.size() * 2 is the byte count: "ab" becomes FF FE plus four
  // bytes, six in all, with no terminator written.
  const std::wstring wide = Utf8ToWide(text);
  return std::string("\xFF\xFE", 2) + std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // Makes the parent folders first, so nested tasks such as Sub\Handler can be written.
  std::filesystem::create_directories(PathOfText(path).parent_path());
  // Binary mode keeps "\r\n" from becoming "\r\r\n" and passes the UTF-16 bytes through unchanged.
  std::ofstream(PathOfText(path), std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(PathOfText(path), std::ios::binary);
  // Reads the whole file; a missing file yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Points the task collector at a folder of the test's own, which need not exist until a test
// writes into it.
class ScheduledTaskTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The test's scans read no Startup folder of the prefix either.
    OverrideStartupFolders(std::vector<TStartupFolder>{});
    OverrideTasksFolder(folder_);
  }
  void TearDown() override {
    OverrideTasksFolder(std::nullopt);
    OverrideStartupFolders(std::nullopt);
    // The error_code overload keeps a failed removal from throwing in TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(PathOfText(root_), ignored);
  }
  // The task folder and the quarantine both lie under root_, so one remove_all in TearDown clears
  // them.
  std::string root_ = WithTrailingSeparator(std::filesystem::temp_directory_path().string()) + "nbtasks-" + kPid;
  std::string folder_ = root_ + "\\Tasks";
};

// One line per scheduled-task item, fields joined by " | ". A read error shows only as "unread",
// and Flags is appended only when set. The lines are sorted, so the order of the walk does not
// matter.
std::vector<std::string> TaskItems() {
  std::vector<std::string> lines;
  for (int i = 0; i < StartupCollection().Count(); ++i) {
    const TUnitInfo& item = StartupCollection().Items(i);
    if (item.Place != TPlaceId::ScheduledTask) continue;
    lines.push_back(item.Name + " | " + item.CommandLine + " | " + item.CLSID + " | " + item.Disabled + " | " +
                    (item.ReadError.empty() ? "" : "unread") + (item.Flags.empty() ? "" : " | " + item.Flags));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

// Each program a task runs and each class it loads is an item, in subfolders
// too; a file that is no task is an item marked unread, and the walk goes on.
TEST_F(ScheduledTaskTest, EveryActionOfEveryTaskIsAnItem) {
  // Sends the CLSID lookup and the cache keys to throw-away keys.
  TRegistrySandbox sandbox;
  ASSERT_TRUE(sandbox.ok());
  const std::string handler = "{4E425441-534B-4E42-A000-00000000C0DE}";
  // The handler's class and its InprocServer32 let the ComHandler action resolve to handler.dll,
  // as expected below.
  TKeyWriter(HKEY_CLASSES_ROOT, "CLSID\\" + handler).String("", "Nb handler");
  TKeyWriter(HKEY_CLASSES_ROOT, "CLSID\\" + handler + "\\InprocServer32").String("", "c:\\nb\\handler.dll");
  // Two Exec actions give two items, both disabled. The command with a blank gets quotes and
  // "&amp;" becomes "&". The already quoted one stays as it is.
  WriteBytes(folder_ + "\\Updater",
             Utf16(Task("<Exec><Command>C:\\Program Files\\Nb\\evil.exe</Command><Arguments>/q &amp; /r</Arguments>"
                        "</Exec><Exec><Command>\"c:\\nb\\second.exe\"</Command></Exec>",
                        false)));
  // Written in 8-bit text though its header names UTF-16; the expected line shows it is still
  // read.
  WriteBytes(folder_ + "\\Sub\\Handler", Task("<ComHandler><ClassId>" + handler + "</ClassId></ComHandler>"));
  // Cut-off XML still gives its command, but the item is marked unread.
  WriteBytes(folder_ + "\\Broken", Utf16("<Task><Actions><Exec><Command>c:\\nb\\cut.exe</Command>"));
  // Not XML: the item's command line is the quoted file path itself, marked unread.
  WriteBytes(folder_ + "\\Garbage", "\x01\x02 not xml");
  // The scheduler's keys: the handler's without its security descriptor (hidden from the system's list).
  const BYTE sd[4] = {1, 0, 4, 0x80};
  // Only Updater's tree key gets an SD below, so only Handler carries the hidden flag.
  TKeyWriter(HKEY_LOCAL_MACHINE, std::string(kTaskCacheKey) + "\\Tree\\Sub\\Handler").String("Id", "{1}");
  TKeyWriter(HKEY_LOCAL_MACHINE, std::string(kTaskCacheKey) + "\\Tree\\Updater").String("Id", "{2}");
  TRegKey updater = OpenRegKey(kRegLocalMachine, std::string(kTaskCacheKey) + "\\Tree\\Updater");
  ASSERT_TRUE(updater);
  RegSetValueExA(updater.get(), "SD", 0, REG_BINARY, sd, sizeof sd);

  StartupCollection().Collect();
  const std::vector<std::string> expected = {
      "\\Broken | c:\\nb\\cut.exe |  |  | unread",
      "\\Garbage | \"" + folder_ + "\\Garbage\" |  |  | unread",
      "\\Sub\\Handler | c:\\nb\\handler.dll | " + handler +
          " |  |  | hidden from the system's task list (its key in the scheduler's cache has no SD)",
      "\\Updater | \"C:\\Program Files\\Nb\\evil.exe\" /q & /r |  | disabled in the task's settings | ",
      "\\Updater | \"c:\\nb\\second.exe\" |  | disabled in the task's settings | ",
  };
  EXPECT_EQ(TaskItems(), expected);
  for (int i = 0; i < StartupCollection().Count(); ++i) {
    const TUnitInfo& item = StartupCollection().Items(i);
    if (item.Name != "\\Updater") continue;
    EXPECT_EQ(item.Details, "author Nb; started by LogonTrigger");
  }
}

// A removal takes the task's file and its keys of the scheduler's cache (its
// tree key and the keys its Id names), leaves other tasks, and the quarantine
// puts everything back byte for byte.
TEST_F(ScheduledTaskTest, ATaskGoesWithItsCacheKeysAndComesBack) {
  // There is no sandbox in this test, so the keys land in the prefix's machine hive.
  const std::string name = "NbTask-" + kPid;
  char id[64];
  // %012lu pads the process id to twelve digits to fill the last group, e.g. 1234 gives
  // "...-000000001234}".
  std::snprintf(id, sizeof id, "{4E425441-534B-4E42-A000-%012lu}", GetCurrentProcessId());
  // A second task with the same bytes shows that the removal leaves other tasks alone.
  const std::string file = folder_ + "\\" + name, other = folder_ + "\\NbOther-" + kPid;
  const std::string bytes = Utf16(Task("<Exec><Command>c:\\nb\\evil.exe</Command></Exec>"));
  WriteBytes(file, bytes);
  WriteBytes(other, bytes);
  const std::string cache = kTaskCacheKey;
  // The tree key is found by the task's name, and the Tasks and Logon keys by its Id.
  const std::vector<std::string> keys = {cache + "\\Tree\\" + name, cache + "\\Tasks\\" + id, cache + "\\Logon\\" + id};
  // Deletes the keys however the test ends, including an early return from an ASSERT.
  struct Cleanup {
    std::vector<std::string> keys;
    ~Cleanup() {
      for (const std::string& key : keys) RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
    }
  } cleanup{keys};
  // A DWORD value, checked after the restore, so that non-string values are shown to come back
  // too.
  TKeyWriter(HKEY_LOCAL_MACHINE, keys[0]).String("Id", id).Dword("Index", 3);
  TKeyWriter(HKEY_LOCAL_MACHINE, keys[1]).String("Path", "\\" + name).String("URI", "\\" + name);
  // Created empty, with no values.
  TKeyWriter(HKEY_LOCAL_MACHINE, keys[2]);

  StartupCollection().Collect();
  TUnitInfo item;
  for (int i = 0; i < StartupCollection().Count(); ++i)
    if (StartupCollection().Items(i).Name == "\\" + name) item = StartupCollection().Items(i);
  ASSERT_EQ(item.EntryFile, file);

  TRemovalContext context;
  // Inside root_, so TearDown removes the quarantine too.
  context.QuarantineDir = root_ + "\\quarantine\\";
  std::string outcome;
  ASSERT_TRUE(RemoveStartupItem(item, outcome, context)) << outcome;
  EXPECT_EQ(outcome, "removed, task deleted");
  EXPECT_FALSE(std::filesystem::exists(PathOfText(file)));
  EXPECT_EQ(ReadBytes(other), bytes);
  // Every cache key is gone along with the file.
  for (const std::string& key : keys) EXPECT_FALSE(OpenRegKey(kRegLocalMachine, key, KEY_READ)) << key;

  const std::vector<TListedEntry> entries = ListQuarantine(context.QuarantineDir);
  // The file and all three keys go into a single quarantine entry.
  ASSERT_EQ(entries.size(), 1u);
  std::string error;
  ASSERT_TRUE(RestoreQuarantine(context.QuarantineDir, entries[0].Id, error)) << error;
  EXPECT_EQ(ReadBytes(file), bytes);
  for (const std::string& key : keys) EXPECT_TRUE(OpenRegKey(kRegLocalMachine, key, KEY_READ)) << key;
  const TRegKey tree = OpenRegKey(kRegLocalMachine, keys[0], KEY_READ);
  ASSERT_TRUE(tree);
  // The restored values match those written before the removal.
  EXPECT_EQ(ReadRegString(tree.get(), "Id"), id);
  EXPECT_EQ(ReadRegInteger(tree.get(), "Index"), 3u);
}
