// Removals with a quarantine copy, and restores, against the real registry,
// files and registration tool under Wine. What comes back is compared with a
// dump taken before the removal by a reader of the test's own.
#include "removal/win32/uQuarantineStore.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "inventory/uPlaceId.h"
#include "removal/win32/uRemovalRoutines.h"
#include "support/uAccessList.h"
#include "support/uForgedEntry.h"
#include "support/uSystemFolderTwins.h"
#include "support/uTestKeyPlace.h"
#include "support/uTestPaths.h"
#include "util/uRegRoots.h"
#include "util/uText.h"
#include "util/uUtils.h"
#include "util/win32/uCngCrypto.h"
#include "util/win32/uHandles.h"
#include "util/win32/uProcessRun.h"
#include "util/win32/uWideText.h"

namespace {

// The class id under which the fixture server's registration writes its CLSID key. It is the first
// entry of kServerKeys and is also given to the removal as the ActiveX item's CLSID.
constexpr char kServerClass[] = "{6E627465-7374-4E42-9C0D-3C0C5E4F1301}";
// Every key the fixture server's registration writes below HKEY_CLASSES_ROOT.
const std::vector<std::string> kServerKeys = {std::string("CLSID\\") + kServerClass, "NettlebaneTest.Server.1",
                                              "NettlebaneTest.Server",
                                              "TypeLib\\{6E627465-7374-4E42-9C0D-3C0C5E4F1302}"};

// Appends this process's id, so tests running side by side in one prefix never share a key, file
// or folder name. For example, Unique("QRun") in process 4242 gives "QRun-4242". Within one
// process the same tag always gives the same name, so each test has to delete what it made.
std::string Unique(const std::string& tag) { return tag + "-" + std::to_string(GetCurrentProcessId()); }

// GetTempPathW returns a path that ends in a backslash, so `name` is appended directly with no
// separator of its own.
std::string TempPath(const std::string& name) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return WideToUtf8(temp) + name;
}

// Key path -> (value name -> (type, data)), the whole subtree; empty when the key is absent.
using TDump = std::map<std::wstring, std::map<std::wstring, std::pair<DWORD, std::string>>>;

// Records the values of `key` under `path`, then recurses into each subkey with "\\name" appended.
// The root is stored as L"" and a child as, say, L"\\A\\B". `dump[path]` is created before any
// value is read, so a key with no values still appears as an empty map. This is how an empty key
// takes part in the comparisons.
void DumpInto(HKEY key, const std::wstring& path, TDump& dump) {
  auto& values = dump[path];
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    BYTE data[65536];
    // RegEnumValueW overwrites both lengths with what it wrote, so they are reset on each pass.
    // nameLength counts characters and size counts bytes.
    DWORD nameLength = 16384, size = sizeof data, type = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    // The name is built from the returned length and the data is kept as raw bytes of the returned
    // size. Because of this, an odd-length REG_SZ with no terminator compares byte for byte, just
    // as a binary value does.
    values[std::wstring(name, nameLength)] = {type, std::string(reinterpret_cast<char*>(data), size)};
  }
  // The 256-character buffer holds a registry key name of up to 255 characters plus its
  // terminator. The walk stops at the first failing index, normally when there are no more items.
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    // A subkey that cannot be opened for reading is left out of the dump, and its siblings are
    // still walked.
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    DumpInto(sub, path + L"\\" + name, dump);
    RegCloseKey(sub);
  }
}

// Returns an empty map only when the key cannot be opened. The tests use `empty()` to mean "the
// key is gone". An existing key with nothing in it still gives one entry (L"" mapped to no
// values).
TDump Dump(HKEY root, const std::string& path) {
  TDump dump;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, Utf8ToWide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return dump;
  DumpInto(key, L"", dump);
  RegCloseKey(key);
  return dump;
}

// RegCreateKeyExW makes the key and any missing parents. The bytes go in exactly as given with the
// given type, so a test can plant REG_SZ data without a terminator or with an odd length.
void SetValue(HKEY root, const std::string& path, const std::wstring& name, DWORD type, const std::string& data) {
  TRegKey key;
  RegCreateKeyExW(root, Utf8ToWide(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
  RegSetValueExW(key.get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                 static_cast<DWORD>(data.size()));
}

// On Windows wchar_t is two bytes. For example, Wide(L"ab") is the six bytes 'a',0,'b',0,0,0,
// which is the stored form of a REG_SZ. Concatenating several Wide pieces and a final double zero
// builds REG_MULTI_SZ data.
std::string Wide(const std::wstring& text) {  // UTF-16 bytes with the terminator
  return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

// Gives each test a quarantine folder of its own below the temp folder and deletes it afterwards.
// Context() hands the removal routines that folder together with a sink that collects the texts
// meant for the user, so tests can count them.
class Quarantine : public ::testing::Test {
protected:
  // dir_ ends in a backslash, so entry ids and file names are appended to it directly. The folder
  // is not created here. Whether the removal creates it is part of what some tests check.
  void SetUp() override { dir_ = TempPath(Unique("nbquarantine") + "\\"); }
  void TearDown() override { DeleteTree(dir_); }
  // Errors are ignored on purpose, so teardown is quiet when a test never made the folder. The
  // error_code overload of remove_all reports failures through `ignored` instead of throwing.
  static void DeleteTree(const std::string& dir) {
    std::error_code ignored;
    std::filesystem::remove_all(PathOfText(dir), ignored);
  }
  // Only the folder and the notice callback are set here. Tests that need another cap or key place
  // change those fields on the returned copy. The callback captures `this`, so the context must
  // not outlive the fixture.
  TRemovalContext Context() {
    return {dir_, [this](const std::string& text) { notices_.push_back(text); }};
  }
  std::string dir_;
  // Each text the removal passes to the notice callback. Tests expect none after a clean removal
  // and exactly one after a refused one.
  std::vector<std::string> notices_;
};

TEST_F(Quarantine, RunValuesOfEveryTypeComeBackByteForByte) {
  // A key of the tests' own, not the live Run key. The startup items below point at it through
  // RegKey.
  const std::string run = "Software\\NettlebaneTests\\" + Unique("QRun");
  struct Case {
    std::wstring name;
    DWORD type;
    std::string data;
  };
  // The cases cover a non-ASCII name, expandable and binary data (including a zero byte and CR
  // LF), a multi-string list, a DWORD with its top bit set, an odd-length string with no
  // terminator, and the key's default value (empty name).
  const Case cases[] = {
      {L"Plain", REG_SZ, Wide(L"C:\\x\\plain.exe /run")},
      {L"N\u00e9\u4e2d", REG_SZ, Wide(L"C:\\\u00e9\u4e2d\\x.exe")},
      {L"Expand", REG_EXPAND_SZ, Wide(L"%SystemRoot%\\x.exe")},
      {L"Binary", REG_BINARY, std::string("\x00\xFF\x01\r\n", 5)},
      {L"Multi", REG_MULTI_SZ, Wide(L"a") + Wide(L"b") + std::string(2, '\0')},
      {L"Word", REG_DWORD, std::string("\x2A\x00\x00\x80", 4)},
      {L"NoTerminator", REG_SZ, std::string("x\0y", 3)},  // odd length, no terminator: kept as it is
      {L"", REG_SZ, Wide(L"default value")},
  };
  for (const Case& c : cases) SetValue(HKEY_CURRENT_USER, run, c.name, c.type, c.data);
  const TDump before = Dump(HKEY_CURRENT_USER, run);
  // All eight values must have landed at the key itself (path L"") before anything is removed.
  ASSERT_EQ(before.at(L"").size(), std::size(cases));

  for (const Case& c : cases) {
    TUnitInfo item;
    item.Kind = ukStartup;
    item.Name = WideToUtf8(c.name);
    // A temp file the test never creates, so only the registry value is at stake.
    item.FileName = TempPath("nb-not-running.exe");
    item.RootKey = kRegCurrentUser;
    item.RegKey = "\\" + run;
    std::string outcome;
    EXPECT_TRUE(RemoveStartupItem(item, outcome, Context())) << outcome;
  }
  // operator[] inserts an empty map when the key itself is gone, so this check passes whether the
  // removal left an empty key or deleted it.
  EXPECT_TRUE(Dump(HKEY_CURRENT_USER, run)[L""].empty());
  const std::vector<TListedEntry> entries = ListQuarantine(dir_);
  // One entry per removed value.
  ASSERT_EQ(entries.size(), std::size(cases));
  for (const TQuarantineEntry& entry : entries) {
    EXPECT_EQ(entry.Removal, "Startup");
    std::string error;
    EXPECT_TRUE(RestoreQuarantine(dir_, entry.Id, error)) << error;
    // An entry restores once. The second call on the same id must fail.
    EXPECT_FALSE(RestoreQuarantine(dir_, entry.Id, error)) << "restored already";
  }
  // The whole subtree is compared, so every value has to come back with its name, type and exact
  // bytes.
  EXPECT_EQ(Dump(HKEY_CURRENT_USER, run), before);
  for (const TListedEntry& entry : ListQuarantine(dir_)) {
    EXPECT_TRUE(entry.Restored);
    // The restore seals the entry again, now marked restored, and that new seal has to verify.
    EXPECT_TRUE(entry.Seal.ok()) << "sealed again as restored: " << SealProblemText(entry.Seal);
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, Utf8ToWide(run).c_str());
  EXPECT_TRUE(notices_.empty());
}

// Each kind of autostart item takes exactly its own: a value beside others
// that stay, one entry of a list value (the rest, its type, and Windows'
// default where nothing else is left), a key beside its siblings. Restored
// newest first, everything is back byte for byte.
TEST_F(Quarantine, EachPlaceTakesExactlyItsOwnAndComesBackByteForByte) {
  // Copies of the autostart places are built under the tests' own branch in both hives. The items
  // name these copies through RegKey, so no live Winlogon or Windows key is touched.
  const std::string root = "Software\\NettlebaneTests\\" + Unique("QPlaces");
  const std::string ifeo = root + "\\Ifeo\\victim.exe", winlogon = root + "\\Winlogon", windows = root + "\\Windows";
  const std::string notify = root + "\\Winlogon\\Notify";
  // The Debugger value sits beside GlobalFlag, which has to survive the removal.
  SetValue(HKEY_LOCAL_MACHINE, ifeo, L"Debugger", REG_SZ, Wide(L"c:\\nb\\dbg.exe"));
  SetValue(HKEY_LOCAL_MACHINE, ifeo, L"GlobalFlag", REG_DWORD, std::string("\x00\x02\x00\x00", 4));
  // A list value that holds Windows' own entry followed by a foreign one.
  SetValue(HKEY_LOCAL_MACHINE, winlogon, L"Userinit", REG_SZ,
           Wide(L"C:\\windows\\system32\\userinit.exe, c:\\nb\\ui.exe"));
  SetValue(HKEY_LOCAL_MACHINE, winlogon, L"Shell", REG_SZ, Wide(L"c:\\nb\\shell.exe"));
  // Three entries separated by a space and a comma. Two of them are removed by separate items and
  // the middle one stays.
  SetValue(HKEY_LOCAL_MACHINE, windows, L"AppInit_DLLs", REG_EXPAND_SZ,
           Wide(L"c:\\nb\\evil.dll %SystemRoot%\\keep.dll,c:\\nb\\evil2.dll"));
  // A Notify package key with a subkey of its own, next to a sibling package that has to stay.
  SetValue(HKEY_LOCAL_MACHINE, notify + "\\NbPackage", L"DllName", REG_SZ, Wide(L"c:\\nb\\notify.dll"));
  SetValue(HKEY_LOCAL_MACHINE, notify + "\\NbPackage\\Inner", L"", REG_SZ, Wide(L"inner"));
  SetValue(HKEY_LOCAL_MACHINE, notify + "\\NbSibling", L"DllName", REG_SZ, Wide(L"c:\\nb\\sibling.dll"));
  SetValue(HKEY_CURRENT_USER, winlogon, L"Shell", REG_SZ, Wide(L"c:\\nb\\usershell.exe"));
  const TDump machineBefore = Dump(HKEY_LOCAL_MACHINE, root), userBefore = Dump(HKEY_CURRENT_USER, winlogon);

  // An empty value name makes the item stand for a whole key (the Notify package), so its display
  // name falls back to "NbPackage". CommandLine and FileName both carry the entry to take out of
  // the value.
  auto item = [&](TPlaceId place, TRegRoot rootKey, const std::string& key, const std::string& value,
                  const std::string& command) {
    TUnitInfo unit;
    unit.Kind = ukStartup;
    unit.Place = place;
    unit.Name = value.empty() ? "NbPackage" : value;
    unit.RootKey = rootKey;
    unit.RegKey = "\\" + key;
    unit.ValueName = value;
    unit.CommandLine = command;
    unit.FileName = command;
    return unit;
  };
  // The Userinit item is spelled in upper case while the stored entry is lower case, and the
  // removal is still expected to find it. Both AppInit_DLLs items edit the same value one after
  // the other.
  TUnitInfo items[] = {
      item(TPlaceId::Debugger, kRegLocalMachine, ifeo, "Debugger", "c:\\nb\\dbg.exe"),
      item(TPlaceId::WinlogonUserinit, kRegLocalMachine, winlogon, "Userinit", "C:\\NB\\UI.EXE"),
      item(TPlaceId::WinlogonShell, kRegLocalMachine, winlogon, "Shell", "c:\\nb\\shell.exe"),
      item(TPlaceId::AppInitDlls, kRegLocalMachine, windows, "AppInit_DLLs", "c:\\nb\\evil.dll"),
      item(TPlaceId::AppInitDlls, kRegLocalMachine, windows, "AppInit_DLLs", "c:\\nb\\evil2.dll"),
      item(TPlaceId::WinlogonNotify, kRegLocalMachine, notify + "\\NbPackage", "", "c:\\nb\\notify.dll"),
      item(TPlaceId::WinlogonShell, kRegCurrentUser, winlogon, "Shell", "c:\\nb\\usershell.exe"),
  };
  // Items are removed in array order, and every one has to succeed and make an entry.
  for (TUnitInfo& unit : items) {
    std::string outcome;
    EXPECT_TRUE(RemoveStartupItem(unit, outcome, Context())) << unit.CommandLine << ": " << outcome;
  }
  TDump machine = Dump(HKEY_LOCAL_MACHINE, root);
  EXPECT_EQ(machine[L"\\Ifeo\\victim.exe"].count(L"Debugger"), 0u);
  EXPECT_EQ(machine[L"\\Ifeo\\victim.exe"][L"GlobalFlag"],
            (std::pair<DWORD, std::string>{REG_DWORD, std::string("\x00\x02\x00\x00", 4)}));
  // Only Windows' own is left, as Windows writes it; nothing left of the machine's shell is its default.
  EXPECT_EQ(machine[L"\\Winlogon"][L"Userinit"],
            (std::pair<DWORD, std::string>{REG_SZ, Wide(L"C:\\windows\\system32\\userinit.exe,")}));
  // The machine's Shell held only the removed command, so it is left at Windows' default rather
  // than emptied.
  EXPECT_EQ(machine[L"\\Winlogon"][L"Shell"], (std::pair<DWORD, std::string>{REG_SZ, Wide(L"explorer.exe")}));
  // Only keep.dll is left. The separators around the removed entries go with them, and the
  // REG_EXPAND_SZ type is kept.
  EXPECT_EQ(machine[L"\\Windows"][L"AppInit_DLLs"],
            (std::pair<DWORD, std::string>{REG_EXPAND_SZ, Wide(L"%SystemRoot%\\keep.dll")}));
  // The package key and its Inner subkey are gone, and NbSibling, which shares their parent, is
  // still there.
  EXPECT_EQ(machine.count(L"\\Winlogon\\Notify\\NbPackage"), 0u);
  EXPECT_EQ(machine.count(L"\\Winlogon\\Notify\\NbPackage\\Inner"), 0u);
  EXPECT_EQ(machine.count(L"\\Winlogon\\Notify\\NbSibling"), 1u);
  // A user's own shell with nothing left goes: the machine's applies again.
  EXPECT_EQ(Dump(HKEY_CURRENT_USER, winlogon)[L""].count(L"Shell"), 0u);

  // An entry no longer in its value removes nothing.
  std::string outcome;
  // evil.dll was already taken out by the fourth item, so this fifth removal finds nothing to
  // take.
  TUnitInfo gone = item(TPlaceId::AppInitDlls, kRegLocalMachine, windows, "AppInit_DLLs", "c:\\nb\\evil.dll");
  EXPECT_FALSE(RemoveStartupItem(gone, outcome, Context()));
  EXPECT_EQ(outcome, "not removed: its entry is no longer in the value");

  std::vector<TListedEntry> entries = ListQuarantine(dir_);
  // Seven entries, one per item; the refused removal made none.
  ASSERT_EQ(entries.size(), std::size(items));  // none for the refused one
  // The list comes oldest first, so reversing it undoes the later edits of a shared value
  // (Winlogon, AppInit_DLLs) before the earlier ones.
  std::reverse(entries.begin(), entries.end());
  for (const TListedEntry& entry : entries) {
    std::string error;
    EXPECT_TRUE(RestoreQuarantine(dir_, entry.Id, error)) << entry.Name << ": " << error;
  }
  EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE, root), machineBefore);
  EXPECT_EQ(Dump(HKEY_CURRENT_USER, winlogon), userBefore);
  // The HKEY_CURRENT_USER branch holds only the user's Winlogon copy, so deleting `root` in both
  // hives removes everything the test made.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, Utf8ToWide(root).c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, Utf8ToWide(root).c_str());
}

TEST_F(Quarantine, AClassSubtreeComesBackWhole) {
  // A braced name that is unique per process. It needs only to be unique, not to be a real class
  // id.
  const std::string id = "{" + Unique("NbQuarantineClass") + "}";
  const std::string base = "CLSID\\" + id;
  SetValue(HKEY_CLASSES_ROOT, base, L"", REG_SZ, Wide(L"Class"));
  SetValue(HKEY_CLASSES_ROOT, base + "\\InprocServer32", L"ThreadingModel", REG_SZ, Wide(L"Both"));
  SetValue(HKEY_CLASSES_ROOT, base + "\\A\\B\\C", L"Bin", REG_BINARY, std::string("\x01\x00\x02", 3));
  // A key with no values and no subkeys, so the dump's entry for it is an empty map.
  TRegKey empty;  // a key without values comes back too
  RegCreateKeyExW(HKEY_CLASSES_ROOT, Utf8ToWide(base + "\\A\\Empty").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                  empty.put(), nullptr);
  empty.reset();
  const TDump before = Dump(HKEY_CLASSES_ROOT, base);
  // Six keys: the class key, \InprocServer32, \A, \A\B, \A\B\C and \A\Empty. \A and \A\B hold no
  // values but are counted all the same.
  ASSERT_EQ(before.size(), 6u);

  TUnitInfo item;
  item.Kind = ukActiveX;
  item.CLSID = id;
  // A file the test never creates, so only the class subtree is taken.
  item.FileName = TempPath(Unique("nb-gone") + ".dll");
  std::string outcome;
  ASSERT_TRUE(RemoveActiveXItem(item, outcome, Context())) << outcome;
  // The whole subtree goes, not just the keys that hold values.
  EXPECT_TRUE(Dump(HKEY_CLASSES_ROOT, base).empty());
  const auto entries = ListQuarantine(dir_);
  ASSERT_EQ(entries.size(), 1u);
  std::string error;
  ASSERT_TRUE(RestoreQuarantine(dir_, entries[0].Id, error)) << error;
  EXPECT_EQ(Dump(HKEY_CLASSES_ROOT, base), before);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, Utf8ToWide(base).c_str());
}

TEST_F(Quarantine, AServerComesBackRegisteredWithItsFile) {
  const std::string server = TempPath(Unique("nbqserver") + ".dll");
  // The fixture is copied into temp so the removal deletes the copy, not the built file.
  ASSERT_TRUE(CopyFileW(Utf8ToWide(BuildPath("tests/removal/nbcomserver.dll")).c_str(), Utf8ToWide(server).c_str(), FALSE));
  const TReadFileResult original = ReadFileToString(server);
  // Silent registration through regsvr32 writes the four keys in kServerKeys.
  ASSERT_TRUE(RunAndWait("regsvr32.exe /s \"" + server + "\""));
  // The class key, its ProgID keys and its type library's key: the unregistration deletes them all.
  std::vector<TDump> registered;
  for (const std::string& key : kServerKeys) {
    registered.push_back(Dump(HKEY_CLASSES_ROOT, key));
    // Each key has to exist before the removal, or the later comparisons would prove nothing.
    ASSERT_FALSE(registered.back().empty()) << key;
  }

  TUnitInfo item;
  item.Kind = ukActiveX;
  item.CLSID = kServerClass;
  item.FileName = server;
  std::string outcome;
  // The removal runs the server's own unregistration and deletes its file. Afterwards the file and
  // all four keys must be gone.
  ASSERT_TRUE(RemoveActiveXItem(item, outcome, Context())) << outcome;
  EXPECT_FALSE(FileExists(server));
  for (const std::string& key : kServerKeys) EXPECT_TRUE(Dump(HKEY_CLASSES_ROOT, key).empty()) << key;

  const auto entries = ListQuarantine(dir_);
  ASSERT_EQ(entries.size(), 1u);
  // The one saved file is the server image.
  ASSERT_EQ(entries[0].Files.size(), 1u);
  // Stored scrambled: not the image's bytes, so nothing runs or scans it as one.
  const TReadFileResult stored = ReadFileToString(dir_ + entries[0].Id + "\\" + entries[0].Files[0].Stored);
  ASSERT_TRUE(stored.ok());
  // Executable images on Windows begin with the two bytes "MZ". Here the first two stored bytes
  // must differ from them.
  EXPECT_NE(stored.data.substr(0, 2), "MZ");
  std::string error;
  ASSERT_TRUE(RestoreQuarantine(dir_, entries[0].Id, error)) << error;
  // The restored file matches the original copy byte for byte, and each of the four keys matches
  // its dump from just after registration.
  EXPECT_EQ(ReadFileToString(server).data, original.data);
  for (std::size_t i = 0; i < kServerKeys.size(); ++i)
    EXPECT_EQ(Dump(HKEY_CLASSES_ROOT, kServerKeys[i]), registered[i]) << kServerKeys[i];

  // Removed again from the restored state: the server still unregisters itself.
  ASSERT_TRUE(RemoveActiveXItem(item, outcome, {}));
  for (const std::string& key : kServerKeys) EXPECT_TRUE(Dump(HKEY_CLASSES_ROOT, key).empty()) << key;
  EXPECT_FALSE(FileExists(server));
}

// A helper object's own unregistration also deletes the key that hooks it
// into the browser: the copy holds it, the restore puts it back.
TEST_F(Quarantine, AHelperObjectComesBackHookedIntoTheBrowser) {
  const std::string server = TempPath(Unique("nbqhelper") + ".dll");
  // The helper fixture is copied and registered the same way as the server above.
  ASSERT_TRUE(CopyFileW(Utf8ToWide(BuildPath("tests/removal/nbbhoserver.dll")).c_str(), Utf8ToWide(server).c_str(), FALSE));
  ASSERT_TRUE(RunAndWait("regsvr32.exe /s \"" + server + "\""));
  const std::string id = "{5C1A2B3D-0000-4E11-9ABC-00AA00BB0001}";
  // The browser-hook key under HKEY_LOCAL_MACHINE that names the helper's class.
  const std::string hook = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + id;
  struct Place {
    HKEY root;
    std::string path;
  };
  // The three places the helper's registration writes: the hook, its class key and its ProgID.
  // Each has to exist before the removal.
  const Place places[] = {{HKEY_LOCAL_MACHINE, hook}, {HKEY_CLASSES_ROOT, "CLSID\\" + id},
                          {HKEY_CLASSES_ROOT, "NettlebaneTest.Helper.1"}};
  std::vector<TDump> registered;
  for (const Place& place : places) {
    registered.push_back(Dump(place.root, place.path));
    ASSERT_FALSE(registered.back().empty()) << place.path;
  }
  TUnitInfo item;
  item.Kind = ukBHO;
  item.CLSID = id;
  item.FileName = server;
  std::string outcome, error;
  // All three places have to be empty afterwards, the hook included.
  ASSERT_TRUE(RemoveBHOItem(item, outcome, Context())) << outcome;
  for (const Place& place : places) EXPECT_TRUE(Dump(place.root, place.path).empty()) << place.path;
  const auto entries = ListQuarantine(dir_);
  ASSERT_EQ(entries.size(), 1u);
  // The restore brings all three back exactly as dumped after registration.
  ASSERT_TRUE(RestoreQuarantine(dir_, entries[0].Id, error)) << error;
  for (std::size_t i = 0; i < std::size(places); ++i)
    EXPECT_EQ(Dump(places[i].root, places[i].path), registered[i]) << places[i].path;
  ASSERT_TRUE(RemoveBHOItem(item, outcome, {}));  // leaves the prefix as it was
}

// What the class key names is read from the inspected system: only keys that
// belong to the class are taken in.
TEST_F(Quarantine, OnlyTheClassesOwnProgIdAndTypeLibraryKeysAreSaved) {
  const std::string id = "{" + Unique("NbCompanionClass") + "}";
  const std::string other = "{" + Unique("NbOtherClass") + "}";
  const std::string base = "CLSID\\" + id;
  // `mine` names this class through its CLSID subkey, while `foreign` names another class.
  const std::string mine = Unique("NbTest.Mine"), foreign = Unique("NbTest.Foreign");
  // The id is written in lower case. It still counts as naming the class, because the comparison
  // ignores ASCII case.
  SetValue(HKEY_CLASSES_ROOT, mine + "\\CLSID", L"", REG_SZ, Wide(Utf8ToWide(LowerCaseAscii(id))));  // case ignored
  SetValue(HKEY_CLASSES_ROOT, foreign + "\\CLSID", L"", REG_SZ, Wide(Utf8ToWide(other)));
  struct Case {
    const char* what;
    std::wstring progId, versionIndependent, typeLib;
    DWORD progIdType;
    std::vector<std::string> saved;
  };
  // The companion key that the class's TypeLib value names, as a path below HKEY_CLASSES_ROOT. The
  // test never creates it, yet it is still expected back.
  const std::string library = "TypeLib\\" + Unique("{NbLib}");
  // In order, the expected result for each case is: both companions; one key for two identical
  // ProgIDs; nothing for a ProgID of another class; nothing for names of the root's own structure;
  // nothing for names with path steps; nothing for a ProgID stored as binary; nothing when nothing
  // is named.
  const std::vector<Case> cases = {
      {"own ProgID, type library", Utf8ToWide(mine), L"", Utf8ToWide(Unique("{NbLib}")), REG_SZ, {mine, library}},
      {"both ProgIDs the same key", Utf8ToWide(mine), Utf8ToWide(mine), L"", REG_SZ, {mine}},
      {"another class's ProgID", Utf8ToWide(foreign), L"", L"", REG_SZ, {}},
      {"a ProgID naming the class root's structure", L"CLSID", L"typelib", L"", REG_SZ, {}},
      {"paths, not names", L"..\\" + Utf8ToWide(mine), L"", L"x\\..\\y", REG_SZ, {}},
      {"a ProgID of another type", Utf8ToWide(mine), L"", L"", REG_BINARY, {}},
      {"nothing named", L"", L"", L"", REG_SZ, {}},
  };
  for (const Case& c : cases) {
    // The class key is rebuilt from scratch for each case, so no ProgID or TypeLib subkey of an
    // earlier case is left over.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, Utf8ToWide(base).c_str());
    SetValue(HKEY_CLASSES_ROOT, base, L"", REG_SZ, Wide(L"Class"));
    if (!c.progId.empty()) SetValue(HKEY_CLASSES_ROOT, base + "\\ProgID", L"", c.progIdType, Wide(c.progId));
    if (!c.versionIndependent.empty())
      SetValue(HKEY_CLASSES_ROOT, base + "\\VersionIndependentProgID", L"", REG_SZ, Wide(c.versionIndependent));
    if (!c.typeLib.empty()) SetValue(HKEY_CLASSES_ROOT, base + "\\TypeLib", L"", REG_SZ, Wide(c.typeLib));
    // The result is a list of HKEY_CLASSES_ROOT-relative paths, ProgID keys before the type
    // library key.
    EXPECT_EQ(ServerCompanionKeys(id), c.saved) << c.what;
  }
  // An empty id, and a CLSID path instead of an id, both give no keys.
  EXPECT_TRUE(ServerCompanionKeys("").empty());
  EXPECT_TRUE(ServerCompanionKeys("CLSID\\" + id).empty());
  for (const std::string& key : {base, mine, foreign}) RegDeleteTreeW(HKEY_CLASSES_ROOT, Utf8ToWide(key).c_str());
}

// The folder never grows beyond its cap (lowered here to a few kilobytes): a
// removal whose copy would go beyond it does nothing and says why.
TEST_F(Quarantine, ACopyBeyondTheCapIsRefusedAndNothingRemoved) {
  TRemovalContext capped = Context();
  // 5000 bytes, small enough that the cases below can land on either side of the cap.
  capped.QuarantineCap = 5000;
  struct Case {
    const char* tag;
    std::size_t size;
    bool removed;
  };
  // The first fits; the second alone is over; the third alone would fit, but
  // not beside the first copy and its manifest.
  const Case cases[] = {{"small", 1000, true}, {"big", 6000, false}, {"medium", 3800, false}};
  // Order matters: "medium" is refused only because the entry "small" made is still in the folder.
  for (const Case& c : cases) {
    const std::string file = TempPath(Unique(std::string("nbq-") + c.tag) + ".dll");
    // The file's size is exactly c.size bytes of 'x', so the size of the copy is known.
    ASSERT_EQ(WriteStringToFile(file, std::string(c.size, 'x')), TFileError::None);
    TUnitInfo item;
    item.Kind = ukActiveX;
    item.Name = c.tag;
    item.FileName = file;
    std::string outcome;
    // Cleared for each case, so the count below covers only this removal.
    notices_.clear();
    EXPECT_EQ(RemoveActiveXItem(item, outcome, capped), c.removed) << c.tag << ": " << outcome;
    // A refused removal leaves its file where it was. An accepted one deletes it.
    EXPECT_EQ(FileExists(file), !c.removed) << c.tag;
    if (!c.removed) {
      EXPECT_NE(outcome.find("exceed its limit"), std::string::npos) << outcome;
      EXPECT_EQ(notices_.size(), 1u) << "the user is told";
    }
    // Whether or not the removal went through, the folder's total size stays within the cap.
    EXPECT_LE(QuarantineSize(dir_), capped.QuarantineCap);
    DeleteFileW(Utf8ToWide(file).c_str());
  }
  // Only the entry for "small" was made.
  EXPECT_EQ(ListQuarantine(dir_).size(), 1u);
}

TEST_F(Quarantine, AnEntryIsDeletedForGoodAndOnlyAnEntry) {
  const std::string run = "Software\\NettlebaneTests\\" + Unique("QDelete");
  SetValue(HKEY_CURRENT_USER, run, L"Threat", REG_SZ, Wide(L"x.exe"));
  TUnitInfo item;
  item.Kind = ukStartup;
  item.Name = "Threat";
  item.RootKey = kRegCurrentUser;
  // Unlike the earlier items, this RegKey has no leading backslash, and the removal still has to
  // accept it.
  item.RegKey = run;
  std::string outcome, error;
  ASSERT_TRUE(RemoveStartupItem(item, outcome, Context())) << outcome;
  const auto entries = ListQuarantine(dir_);
  ASSERT_EQ(entries.size(), 1u);
  // A folder that is no entry (no manifest) is never deleted, nor anything outside.
  CreateDirectoryW(Utf8ToWide(dir_ + "stray").c_str(), nullptr);
  // Each of these is refused: an empty id, a parent step, a path leading out of the folder, a name
  // with no folder, and a folder with no manifest.
  for (const char* id : {"", "..", "..\\x", "missing", "stray"}) EXPECT_FALSE(DeleteQuarantine(dir_, id, error)) << id;
  // The stray folder is still there after the attempt to delete it.
  EXPECT_NE(GetFileAttributesW(Utf8ToWide(dir_ + "stray").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(DeleteQuarantine(dir_, entries[0].Id, error)) << error;
  EXPECT_TRUE(ListQuarantine(dir_).empty());
  // Once deleted, an entry can neither be restored nor deleted again.
  EXPECT_FALSE(RestoreQuarantine(dir_, entries[0].Id, error)) << "gone for good";
  EXPECT_FALSE(DeleteQuarantine(dir_, entries[0].Id, error)) << "deleted already";
  RegDeleteTreeW(HKEY_CURRENT_USER, Utf8ToWide(run).c_str());
}

TEST_F(Quarantine, AServiceKeyComesBackWithItsConfiguration) {
  const std::string name = Unique("NbQuarantineSvc");
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + name;
  // The service's image path is quoted, with an argument after it.
  const std::wstring image = Utf8ToWide("\"" + BuildPath("tests/inventory/nbtestsvc.exe") + "\" run");
  TServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  ASSERT_TRUE(manager.valid());
  // A demand-start service that is never started, so the removal finds it already stopped.
  TServiceHandle service(CreateServiceW(manager.get(), Utf8ToWide(name).c_str(), L"Nb quarantine test",
                                        SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                        SERVICE_ERROR_IGNORE, image.c_str(), nullptr, nullptr, nullptr, nullptr,
                                        nullptr));
  ASSERT_TRUE(service.valid());
  // Wide(L"one") gives eight bytes and Wide(L"") adds a two-byte terminator. The result is a
  // ten-byte list with one string, set under a subkey that the service manager itself never
  // writes.
  SetValue(HKEY_LOCAL_MACHINE, key + "\\Parameters", L"Setting", REG_MULTI_SZ, Wide(L"one") + Wide(L"") );
  const TDump before = Dump(HKEY_LOCAL_MACHINE, key);
  // The dump has to include the Parameters subkey, so the restore is checked for more than the
  // service manager's own values.
  ASSERT_TRUE(before.count(L"\\Parameters"));

  TUnitInfo item;
  item.Kind = ukService;
  item.Name = name;
  std::string outcome;
  EXPECT_TRUE(RemoveServiceItem(item, outcome, Context())) << outcome;  // stopped already: counts as stopped
  // The whole service key goes, Parameters included.
  EXPECT_TRUE(Dump(HKEY_LOCAL_MACHINE, key).empty());
  const auto entries = ListQuarantine(dir_);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Removal, "Service");
  std::string error;
  ASSERT_TRUE(RestoreQuarantine(dir_, entries[0].Id, error)) << error;
  EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE, key), before);
  // The service is deleted through the handle still open from creation, and the restored registry
  // tree is then removed as well.
  DeleteService(service.get());
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, Utf8ToWide(key).c_str());
}

TEST_F(Quarantine, WithoutACopyNothingIsRemoved) {
  const std::string run = "Software\\NettlebaneTests\\" + Unique("QNoCopy");
  SetValue(HKEY_CURRENT_USER, run, L"Threat", REG_SZ, Wide(L"x.exe"));
  // A plain file at this path means no folder can be made below it, so the quarantine copy has to
  // fail.
  const std::string file = TempPath(Unique("nbq-blocker"));
  ASSERT_EQ(WriteStringToFile(file, "a file where the quarantine folder would be"), TFileError::None);
  const TDump before = Dump(HKEY_CURRENT_USER, run);

  TUnitInfo item;
  item.Kind = ukStartup;
  item.Name = "Threat";
  item.RootKey = kRegCurrentUser;
  item.RegKey = run;
  std::string outcome;
  // Points the quarantine folder below that file.
  const TRemovalContext blocked{file + "\\quarantine\\", [this](const std::string& text) { notices_.push_back(text); }};
  EXPECT_FALSE(RemoveStartupItem(item, outcome, blocked));
  // rfind(..., 0) == 0 checks that the outcome starts with the given text.
  EXPECT_EQ(outcome.rfind("not removed: no quarantine copy", 0), 0u) << outcome;
  EXPECT_EQ(notices_.size(), 1u);
  // The value is exactly as it was, because nothing is removed without a copy.
  EXPECT_EQ(Dump(HKEY_CURRENT_USER, run), before);
  RegDeleteTreeW(HKEY_CURRENT_USER, Utf8ToWide(run).c_str());
  DeleteFileW(Utf8ToWide(file).c_str());
}

TEST_F(Quarantine, RestoreRefusesWhatIsNotAnEntry) {
  std::string error;
  // These ids are refused even before the quarantine folder exists.
  for (const char* id : {"", "..", "..\\x", "missing"}) EXPECT_FALSE(RestoreQuarantine(dir_, id, error)) << id;
  // A folder with a damaged manifest is reported, not listed.
  CreateDirectoryW(Utf8ToWide(dir_).c_str(), nullptr);
  CreateDirectoryW(Utf8ToWide(dir_ + "bad").c_str(), nullptr);
  // A manifest with a header, an id and a bare "what" line: enough to be found, not enough to be
  // read.
  ASSERT_EQ(WriteStringToFile(dir_ + "bad\\" + kManifestName, "Nettlebane quarantine 1\r\nid bad\r\nwhat\r\n"),
            TFileError::None);
  std::vector<std::string> problems;
  // With a problems list passed in, the damaged folder is reported once and left out of the
  // listing.
  EXPECT_TRUE(ListQuarantine(dir_, &problems).empty());
  EXPECT_EQ(problems.size(), 1u);
}

// A server of the test's own (a class key with a value and a subkey, and a
// file that is not really a DLL), removed into a quarantine folder with its copy.
class SealedQuarantine : public Quarantine {
protected:
  // The planted class id, the path of the fake server file, the exact bytes written to it, and the
  // dump of its class key taken right after planting.
  struct TServer {
    std::string classId, file, bytes;
    TDump registered;
  };
  TServer PlantServer(const std::string& tag) {
    TServer server;
    server.classId = "{" + Unique("NbSeal" + tag) + "}";
    server.file = TempPath(Unique("nbseal-" + tag) + ".dll");
    // The bytes start with "MZ" and end in three zero bytes, so both the scrambling of the copy
    // and binary-exact restoring are exercised.
    server.bytes = std::string("MZ server bytes of ") + tag + std::string(3, '\0');
    EXPECT_EQ(WriteStringToFile(server.file, server.bytes), TFileError::None);
    // The class key, with InprocServer32 naming the file, is what the ActiveX removal reads to
    // find the file.
    SetValue(HKEY_CLASSES_ROOT, "CLSID\\" + server.classId, L"", REG_SZ, Wide(L"Nb seal class"));
    SetValue(HKEY_CLASSES_ROOT, "CLSID\\" + server.classId + "\\InprocServer32", L"", REG_SZ,
             Wide(Utf8ToWide(server.file)));
    server.registered = Dump(HKEY_CLASSES_ROOT, "CLSID\\" + server.classId);
    // Kept so that TearDown removes every planted file and key, even after a failed assertion.
    planted_.push_back(server);
    return server;
  }
  // The entry the removal made in `dir`.
  std::string RemoveServer(const TServer& server, const TRemovalContext& context) {
    TUnitInfo item;
    item.Kind = ukActiveX;
    item.Name = "Nb seal server";
    item.CLSID = server.classId;
    item.FileName = server.file;
    std::string outcome;
    EXPECT_TRUE(RemoveActiveXItem(item, outcome, context)) << outcome;
    EXPECT_FALSE(FileExists(server.file));
    // What a real server's own unregistration does; this file is no DLL and cannot.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, Utf8ToWide("CLSID\\" + server.classId).c_str());
    // Listed with the same key place the removal used, so the entry verifies and its id can be
    // read.
    const auto entries = ListQuarantine(context.QuarantineDir, nullptr, context.KeyPlace);
    EXPECT_EQ(entries.size(), 1u);
    // An empty id means the listing failed. Callers assert it is not empty before using it.
    return entries.empty() ? "" : entries[0].Id;
  }
  bool Untouched(const TServer& server) {
    // The state RemoveServer leaves behind: no file and no class key. A refused restore must leave
    // exactly this.
    return !FileExists(server.file) && Dump(HKEY_CLASSES_ROOT, "CLSID\\" + server.classId).empty();
  }
  bool Back(const TServer& server) {
    // Fully restored: identical file bytes and a class subtree identical to its dump at planting.
    return ReadFileToString(server.file).data == server.bytes &&
           Dump(HKEY_CLASSES_ROOT, "CLSID\\" + server.classId) == server.registered;
  }
  void TearDown() override {
    // Files first and then keys, for every server planted in this test, before the base class
    // deletes the quarantine folder.
    for (const TServer& server : planted_) {
      DeleteFileW(Utf8ToWide(server.file).c_str());
      RegDeleteTreeW(HKEY_CLASSES_ROOT, Utf8ToWide("CLSID\\" + server.classId).c_str());
    }
    Quarantine::TearDown();
  }
  std::vector<TServer> planted_;
};

// Replaces only the first occurrence. If `from` is missing, the expectation fails and the text is
// returned unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Whatever changed in an entry since its removal sealed it, and an entry from
// before entries were sealed, is listed as unverified, refused by the restore
// with the entry named and the reason, with nothing written; it can still be
// deleted.
TEST_F(SealedQuarantine, AnEntryThatDoesNotVerifyIsRefusedWithNothingWritten) {
  // Thirty-two fresh random bytes give a raw key that surely differs from the one the removal
  // sealed with.
  const std::string otherKey = *SystemRandomBytes(32);
  struct Case {
    const char* tag;
    std::function<void(const std::string& folder)> change;
    const char* reason;
  };
  // Each case changes one thing after the seal: one bit of the saved data file, the saved file's
  // path in the manifest, the seal file's presence, the seal file's contents, or the key the seal
  // was made with.
  const Case cases[] = {
      {"flipped",
       [](const std::string& folder) {
         std::string bytes = ReadFileToString(folder + "file1.bin").data;
         bytes[0] ^= 0x01;
         WriteStringToFile(folder + "file1.bin", bytes);
       },
       "its data file file1.bin changed"},
      {"redirected",
       [](const std::string& folder) {
         // The saved file's path pointed elsewhere (a system folder, say).
         std::string manifest = ReadFileToString(folder + kManifestName).data;
         const std::size_t at = manifest.rfind("nbseal-redirected");  // the last: the saved file's record
         ASSERT_NE(at, std::string::npos);
         manifest.replace(at, std::string("nbseal-redirected").size(), "nbseal-elsewhere");
         WriteStringToFile(folder + kManifestName, manifest);
       },
       "its manifest changed, or it was made with another machine's quarantine key"},
      {"unsealed",
       [](const std::string& folder) { DeleteFileW(Utf8ToWide(folder + kSealName).c_str()); },
       "it has no manifest.mac (made by an earlier version"},
      {"damaged",
       [](const std::string& folder) { WriteStringToFile(folder + kSealName, "Nettlebane quarantine seal 1\r\n"); },
       "its manifest.mac is damaged (no mac)"},
      {"foreign",
       [&otherKey](const std::string& folder) { ASSERT_TRUE(SealFolderWith(folder, MacOfRawKey(otherKey))); },
       "made with another machine's quarantine key"},
  };
  // Each case gets its own server and its own quarantine folder below dir_, so each listing holds
  // only that case's entry.
  for (const Case& c : cases) {
    const TServer server = PlantServer(c.tag);
    TRemovalContext context = Context();
    // dir_ is created first; the case's own folder below it is left to the removal.
    CreateDirectoryW(Utf8ToWide(dir_).c_str(), nullptr);
    context.QuarantineDir = dir_ + c.tag + "\\";
    const std::string id = RemoveServer(server, context);
    ASSERT_FALSE(id.empty()) << c.tag;
    // The change is applied to the entry folder, whose path ends in a backslash like the others.
    c.change(context.QuarantineDir + id + "\\");

    const auto listed = ListQuarantine(context.QuarantineDir);
    ASSERT_EQ(listed.size(), 1u) << c.tag;
    // A changed entry is still listed, but shown as unverified.
    EXPECT_STREQ(QuarantineStateName(listed[0]), "unverified") << c.tag;
    std::string error;
    EXPECT_FALSE(RestoreQuarantine(context.QuarantineDir, id, error)) << c.tag;
    // The error has to begin with the entry's id and the fixed phrase, followed by the case's own
    // reason.
    EXPECT_EQ(error.rfind("entry " + id + " is not authenticated by this machine's quarantine key: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.tag << ": " << error;
    EXPECT_TRUE(Untouched(server)) << c.tag << ": nothing written";
    // The path the redirected manifest names is never written, in any case.
    EXPECT_FALSE(FileExists(TempPath(Unique("nbseal-elsewhere") + ".dll"))) << c.tag;
    // An unverified entry can still be deleted, after which the folder lists nothing.
    EXPECT_TRUE(DeleteQuarantine(context.QuarantineDir, id, error)) << c.tag << ": " << error;
    EXPECT_TRUE(ListQuarantine(context.QuarantineDir).empty()) << c.tag;
  }
}

// A restore seals the entry again as restored; the restored mark taken back
// by hand does not let it be restored a second time.
TEST_F(SealedQuarantine, ARestoredEntryIsSealedAgainAndCannotBeMarkedBack) {
  const TServer server = PlantServer("again");
  const std::string id = RemoveServer(server, Context());
  std::string error;
  ASSERT_TRUE(RestoreQuarantine(dir_, id, error)) << error;
  EXPECT_TRUE(Back(server));
  auto listed = ListQuarantine(dir_);
  ASSERT_EQ(listed.size(), 1u);
  // After a restore the entry's state reads "restored".
  EXPECT_STREQ(QuarantineStateName(listed[0]), "restored");

  // Removed by hand again, and the entry marked as not restored.
  DeleteFileW(Utf8ToWide(server.file).c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, Utf8ToWide("CLSID\\" + server.classId).c_str());
  const std::string manifest = dir_ + id + "\\" + kManifestName;
  // Flipping the restored flag by hand changes the manifest, so the seal made at the restore no
  // longer matches it.
  WriteStringToFile(manifest, Replaced(ReadFileToString(manifest).data, "restored 1", "restored 0"));
  EXPECT_FALSE(RestoreQuarantine(dir_, id, error));
  EXPECT_NE(error.find("its manifest changed"), std::string::npos) << error;
  // The second restore is refused, with the file and class key still gone.
  EXPECT_TRUE(Untouched(server));
  listed = ListQuarantine(dir_);
  ASSERT_EQ(listed.size(), 1u);
  // The hand-edited entry now lists as unverified rather than as not restored.
  EXPECT_STREQ(QuarantineStateName(listed[0]), "unverified");
}

// Entries sealed with another key than the one a restore reads: that of
// another place (another machine, as far as the restore can tell), or the
// place's own key made anew since.
TEST_F(SealedQuarantine, AnEntrySealedWithAnotherKeyIsRefused) {
  struct Case {
    const char* tag;
    bool renewKey;              // the place's key replaced after the removal
    bool withMachineKey;        // restored with the machine's key instead
    bool restores;
  };
  // Only the same key place, still holding the key the removal sealed with, restores. Reading the
  // machine's key instead, or the same place after its key was made anew, is refused.
  const Case cases[] = {{"samekey", false, false, true},
                        {"machinekey", false, true, false},
                        {"renewedkey", true, false, false}};
  for (const Case& c : cases) {
    // A throw-away key place for each case, so renewing it touches no other case.
    TTestKeyPlace place(std::string("QStoreKey") + c.tag);
    const TServer server = PlantServer(c.tag);
    TRemovalContext context = Context();
    CreateDirectoryW(Utf8ToWide(dir_).c_str(), nullptr);
    context.QuarantineDir = dir_ + c.tag + "\\";
    // The removal seals with this place's key instead of the machine's.
    context.KeyPlace = place.get();
    const std::string id = RemoveServer(server, context);
    ASSERT_FALSE(id.empty()) << c.tag;
    if (c.renewKey) {
      ASSERT_TRUE(place.Renew());
    }
    // The key place the restore reads, chosen per case.
    const TQuarantineKeyPlace restoreWith = c.withMachineKey ? MachineQuarantineKeyPlace() : place.get();
    std::string error;
    EXPECT_EQ(RestoreQuarantine(context.QuarantineDir, id, error, restoreWith), c.restores) << c.tag << ": " << error;
    if (c.restores) {
      EXPECT_TRUE(Back(server)) << c.tag;
    } else {
      EXPECT_NE(error.find("entry " + id + " is not authenticated"), std::string::npos) << error;
      EXPECT_NE(error.find("another machine's quarantine key"), std::string::npos) << error;
      // A refused restore writes nothing, so the server stays removed.
      EXPECT_TRUE(Untouched(server)) << c.tag;
    }
  }
}

// Without a key to seal with (here one that cannot be read), no entry is made
// and nothing is removed: an entry that cannot be sealed could never be restored.
TEST_F(Quarantine, WithoutAUsableKeyNothingIsRemoved) {
  TTestKeyPlace place("QStoreNoKey");
  // A value that is present but cannot be read as a key. The key test shows such a value is
  // refused, not replaced.
  place.SetValue(REG_BINARY, std::string(100, '\x21'));
  const std::string run = "Software\\NettlebaneTests\\" + Unique("QNoKey");
  SetValue(HKEY_CURRENT_USER, run, L"Threat", REG_SZ, Wide(L"x.exe"));
  TUnitInfo item;
  item.Kind = ukStartup;
  item.Name = "Threat";
  item.RootKey = kRegCurrentUser;
  item.RegKey = run;
  TRemovalContext context = Context();
  context.KeyPlace = place.get();
  std::string outcome;
  EXPECT_FALSE(RemoveStartupItem(item, outcome, context));
  // The outcome starts with the missing-copy text, and the key is named as the reason.
  EXPECT_EQ(outcome.rfind("not removed: no quarantine copy (this machine's quarantine key", 0), 0u) << outcome;
  EXPECT_EQ(Dump(HKEY_CURRENT_USER, run)[L""].size(), 1u) << "the value stays";
  // The key is checked before anything is written, so not even the quarantine folder is created.
  EXPECT_EQ(GetFileAttributesW(Utf8ToWide(dir_).c_str()), INVALID_FILE_ATTRIBUTES) << "no folder made";
  RegDeleteTreeW(HKEY_CURRENT_USER, Utf8ToWide(run).c_str());
}

// The folders the writer makes let nobody but the administrators in; a
// folder the user named that was there already keeps its own list, its
// entries get ours. (Wine keeps no list for folders, only what its mode bits
// can say: see support/uAccessList.h; the exact list is checked where it is
// built, in tests/util/win32/uAdminOnlyAccess_test.cpp.)
TEST_F(Quarantine, FoldersItMakesLetNobodyElseIn) {
  const std::string existing = TempPath(Unique("nbq-existing") + "\\");
  // A folder made with default access, which the next check requires to let others in.
  ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(existing).c_str(), nullptr));
  const TAccessList existingBefore = FolderAccessList(existing);
  ASSERT_FALSE(LetsNobodyElseIn(existingBefore)) << "the test needs a folder that lets others in";
  // One removal goes into the folder the writer makes (dir_), the other into a folder that already
  // existed.
  for (const std::string& dir : {dir_, existing}) {
    const std::string run = "Software\\NettlebaneTests\\" + Unique("QAcl");
    SetValue(HKEY_CURRENT_USER, run, L"Threat", REG_SZ, Wide(L"x.exe"));
    TUnitInfo item;
    item.Kind = ukStartup;
    item.Name = "Threat";
    item.RootKey = kRegCurrentUser;
    item.RegKey = run;
    TRemovalContext context = Context();
    context.QuarantineDir = dir;
    std::string outcome;
    ASSERT_TRUE(RemoveStartupItem(item, outcome, context)) << outcome;
    RegDeleteTreeW(HKEY_CURRENT_USER, Utf8ToWide(run).c_str());
    const auto entries = ListQuarantine(dir);
    ASSERT_EQ(entries.size(), 1u);
    // In both cases the entry's own folder lets nobody but the administrators in.
    EXPECT_TRUE(LetsNobodyElseIn(FolderAccessList(dir + entries[0].Id))) << dir;
  }
  // dir_ was made by the writer, so it gets the same restricted list.
  EXPECT_TRUE(LetsNobodyElseIn(FolderAccessList(dir_)));
  // The folder that was already there keeps exactly the list it had before the removals.
  EXPECT_EQ(AccessListText(FolderAccessList(existing)), AccessListText(existingBefore));
  DeleteTree(existing);
}

}  // namespace

// An x86_64 removal of a 32-bit registration naming System32 saves the
// SysWOW64 file it deletes, and the restore puts that file back there; the
// System32 file of the same name is never touched.
TEST_F(Quarantine, AServerOfThe32BitViewComesBackToSysWow64) {
  // Places two different fixture files under one name, in System32 and in SysWOW64.
  TSystemFolderTwins twins("quarantine", BuildPath("tests/update/verfix_ms.dll"),
                           BuildPath("tests/update/verfix_21003.dll"));
  ASSERT_TRUE(twins.ok());
  const TReadFileResult native = ReadFileToString(twins.InSystem32());
  const TReadFileResult wow64 = ReadFileToString(twins.InSysWow64());
  ASSERT_TRUE(native.ok() && wow64.ok());
  // The two contents differ, so it can be told which of the two files was touched.
  ASSERT_NE(native.data, wow64.data);

  TUnitInfo item;
  item.Kind = ukBHO;
  item.Name = "helper";
  // The item names the path as registered, in System32.
  item.FileName = twins.Registered();
  // The 32-bit registry view makes the removal take that path as SysWOW64, the folder 32-bit
  // programs reach under that name.
  item.View = TRegView::Bits32;
  std::string outcome;
  ASSERT_TRUE(RemoveBHOItem(item, outcome, Context())) << outcome;
  // The SysWOW64 file is deleted and the System32 file keeps its bytes.
  EXPECT_FALSE(FileExists(twins.InSysWow64()));
  EXPECT_EQ(ReadFileToString(twins.InSystem32()).data, native.data);

  const auto entries = ListQuarantine(dir_);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].FileName, twins.Registered());  // the item as listed
  ASSERT_EQ(entries[0].Files.size(), 1u);
  // The saved path is the SysWOW64 one, compared ignoring ASCII case.
  EXPECT_TRUE(EqualsIgnoringAsciiCase(entries[0].Files[0].Path, twins.InSysWow64())) << entries[0].Files[0].Path;
  std::string error;
  ASSERT_TRUE(RestoreQuarantine(dir_, entries[0].Id, error)) << error;
  // The restore writes the SysWOW64 file back with its own bytes and leaves the System32 file as
  // it was.
  EXPECT_EQ(ReadFileToString(twins.InSysWow64()).data, wow64.data);
  EXPECT_EQ(ReadFileToString(twins.InSystem32()).data, native.data);
}
