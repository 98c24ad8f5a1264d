// Startup items read from real keys in the throw-away Wine prefix.
#include "inventory/win32/uStartupCollector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "inventory/win32/uTolerantRead.h"
#include "support/uCountedValueName.h"
#include "support/uRegistryLink.h"
#include "util/uErrors.h"
#include "util/win32/uRegistry.h"

namespace {

const std::string kTestRoot = "Software\\NettlebaneTests\\Startup-" + std::to_string(GetCurrentProcessId());

// A key created for one test and deleted with everything in it afterwards,
// also when an assertion ends the test early; its parent (the program's test
// root) goes with the last key in it.
class TTestKey {
public:
  TTestKey(HKEY root, std::string path) : root_(root), path_(std::move(path)) {
    HKEY key = nullptr;
    RegCreateKeyExA(root_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    key_.reset(key);
  }
  ~TTestKey() {
    key_.reset();
    RegDeleteTreeA(root_, path_.c_str());
    // RegDeleteKey leaves a key that still holds others: a parent another
    // key of the test still uses stays until that key goes.
    const std::size_t parent = path_.rfind('\\');
    if (parent != std::string::npos) RegDeleteKeyA(root_, path_.substr(0, parent).c_str());
  }
  void SetString(const std::string& name, const std::string& data, DWORD type = REG_SZ) {
    RegSetValueExA(key_.get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>(data.size() + 1));
  }
  void SetDword(const std::string& name, DWORD value) {
    RegSetValueExA(key_.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  HKEY get() const { return key_.get(); }

private:
  HKEY root_;
  std::string path_;
  TRegKey key_;
};

}  // namespace

TEST(StartupCollection, ReadRunKeyMakesOneStartupItemPerValue) {
  TTestKey key(HKEY_CURRENT_USER, kTestRoot + "\\Plain");
  key.SetString("Tool", "C:\\Program Files\\Tool\\TOOL.EXE /Min");
  key.SetString("", "C:\\Default.EXE");  // the key's default value
  key.SetString("Empty", "");
  key.SetString("Expand", "%SystemRoot%\\System32\\A.EXE", REG_EXPAND_SZ);
  key.SetString("Accent", "C:\\\xC4PFEL\\App.EXE");

  TStartupCollection collection;
  ASSERT_TRUE(collection.ReadRunKey(kRegCurrentUser, "\\" + kTestRoot + "\\Plain"));
  struct Expected { const char* name; const char* fileName; };
  const Expected expected[] = {
      {"Tool", "c:\\program files\\tool\\tool.exe /min"},
      {"", "c:\\default.exe"},
      {"Empty", ""},
      {"Expand", "%systemroot%\\system32\\a.exe"},  // taken unexpanded
      // Written in the ANSI code page (1252 under Wine), read as UTF-8; only A-Z are lowered.
      {"Accent", "c:\\\xC3\x84pfel\\app.exe"},
  };
  ASSERT_EQ(collection.Count(), 5);
  for (const Expected& e : expected) {
    bool found = false;
    for (int i = 0; i < collection.Count(); ++i) {
      const TUnitInfo& item = collection.Items(i);
      if (item.Name != e.name) continue;
      found = true;
      EXPECT_EQ(item.FileName, e.fileName);
      EXPECT_EQ(item.Kind, ukStartup);
      EXPECT_EQ(item.RootKey, kRegCurrentUser);
      EXPECT_EQ(item.RegKey, "\\" + kTestRoot + "\\Plain");
      EXPECT_TRUE(item.CLSID.empty() && item.Version.empty() && item.Company.empty() && item.Description.empty());
      EXPECT_EQ(item.Status, usUnknown);
      EXPECT_EQ(item.Signature, nullptr);
      EXPECT_FALSE(item.LoadedByExplorer);
    }
    EXPECT_TRUE(found) << e.name;
  }
  EXPECT_FALSE(collection.ReadRunKey(kRegCurrentUser, "\\" + kTestRoot + "\\Missing"));
  EXPECT_EQ(collection.Count(), 5);
}

// A value that is not text (or too odd to read) is listed without a command
// line and marked; the values around it are collected as usual.
TEST(StartupCollection, AValueOfAnotherTypeIsSkippedAndNamed) {
  TTestKey key(HKEY_CURRENT_USER, kTestRoot + "\\Typed");
  key.SetString("First", "a.exe");
  key.SetDword("Bad", 1);
  RegSetValueExA(key.get(), "Binary", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\x01\x02"), 2);
  key.SetString("Multi", "m.exe", REG_MULTI_SZ);
  // Data above the cap, text or not: no buffer is made for it.
  const std::wstring huge(kMaxRegDataBytes / sizeof(wchar_t) + 1, L'h');
  for (const auto& [name, type] : {std::pair{L"Huge", REG_SZ}, std::pair{L"HugeBinary", REG_BINARY}}) {
    ASSERT_EQ(RegSetValueExW(key.get(), name, 0, type, reinterpret_cast<const BYTE*>(huge.c_str()),
                             static_cast<DWORD>((huge.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  key.SetString("Last", "c.exe");
  const std::string path = "\\" + kTestRoot + "\\Typed";
  const std::string place = "HKEY_CURRENT_USER" + path;

  TStartupCollection collection;
  ASSERT_TRUE(collection.ReadRunKey(kRegCurrentUser, path));
  ASSERT_EQ(collection.Count(), 7);
  struct Expected { const char* name; const char* fileName; const char* error; };
  const Expected expected[] = {{"First", "a.exe", ""},
                               {"Bad", "", "Invalid data type for 'Bad'"},
                               {"Binary", "", "Invalid data type for 'Binary'"},
                               {"Multi", "", "Invalid data type for 'Multi'"},
                               {"Huge", "", "Failed to get data for 'Huge'"},
                               {"HugeBinary", "", "Invalid data type for 'HugeBinary'"},
                               {"Last", "c.exe", ""}};
  std::vector<std::string> skipped;
  for (const TSkippedPlace& p : collection.Skipped()) skipped.push_back(p.Place + ": " + p.Message);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const TUnitInfo* item = nullptr;
    for (int i = 0; i < collection.Count(); ++i)
      if (collection.Items(i).Name == e.name) item = &collection.Items(i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->FileName, e.fileName);
    EXPECT_EQ(item->RootKey, kRegCurrentUser);
    EXPECT_EQ(item->RegKey, path);
    const bool bad = *e.error != '\0';
    EXPECT_EQ(item->ReadError, bad ? std::string(e.error) + " in " + place : "");
    EXPECT_EQ(std::count(skipped.begin(), skipped.end(), place + ": " + e.error), bad ? 1 : 0);
  }
  EXPECT_EQ(collection.Skipped().size(), 5u);
}

TEST(StartupCollection, CollectReadsTheFourKeysInOrder) {
  const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::string runOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  const std::string name = "NbTestTool-" + std::to_string(GetCurrentProcessId());
  struct Place { HKEY root; const std::string& path; const char* data; };
  const Place places[] = {{HKEY_LOCAL_MACHINE, runOnce, "4.exe"}, {HKEY_LOCAL_MACHINE, run, "3.exe"},
                          {HKEY_CURRENT_USER, runOnce, "2.exe"}, {HKEY_CURRENT_USER, run, "1.exe"}};
  for (const Place& p : places) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(p.root, p.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    TRegKey owner(key);
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(p.data),
                   static_cast<DWORD>(strlen(p.data) + 1));
  }

  StartupCollection().Collect();
  std::vector<std::string> ours;
  for (int i = 0; i < StartupCollection().Count(); ++i) {
    const TUnitInfo& item = StartupCollection().Items(i);
    if (item.Name != name) continue;
    ours.push_back(item.FileName + (item.RootKey == kRegCurrentUser ? " HKCU " : " HKLM ") + item.RegKey);
  }
  const std::vector<std::string> expected = {"1.exe HKCU \\" + run, "2.exe HKCU \\" + runOnce,
                                             "3.exe HKLM \\" + run, "4.exe HKLM \\" + runOnce};
  EXPECT_EQ(ours, expected);

  for (const Place& p : places) {
    TRegKey key = OpenRegKey(p.root == HKEY_CURRENT_USER ? kRegCurrentUser : kRegLocalMachine, p.path);
    RegDeleteValueA(key.get(), name.c_str());
  }
  StartupCollection().Collect();  // a second collection sees none of them
  for (int i = 0; i < StartupCollection().Count(); ++i) EXPECT_NE(StartupCollection().Items(i).Name, name);
}

// Hostile values beside ordinary ones: a name of 16,383 characters, data of
// 32 KB, text with a zero inside, a thousand more values. Every ordinary value
// is still an item with its command line; nothing is noted for them.
TEST(StartupCollection, LongNamesBigDataAndManyValuesHideNothing) {
  TTestKey key(HKEY_CURRENT_USER, kTestRoot + "\\Crowded");
  const std::wstring longName(16383, L'n');
  const std::wstring bigData(32 * 1024, L'b');
  const std::wstring zeroInside(L"c:\\shown.exe\0c:\\after.exe", 25);
  auto setWide = [&](const std::wstring& name, const std::wstring& data, std::size_t chars) {
    RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>(chars * sizeof(wchar_t)));
  };
  key.SetString("Before", "before.exe");
  setWide(longName, L"c:\\long.exe", 12);
  setWide(L"Big", bigData, bigData.size() + 1);
  setWide(L"Zero", zeroInside, zeroInside.size() + 1);
  for (int i = 0; i < 1000; ++i) key.SetString("Many" + std::to_string(i), "m" + std::to_string(i) + ".exe");
  key.SetString("After", "after.exe");

  TStartupCollection collection;
  ASSERT_TRUE(collection.ReadRunKey(kRegCurrentUser, "\\" + kTestRoot + "\\Crowded"));
  EXPECT_TRUE(collection.Skipped().empty());
  ASSERT_EQ(collection.Count(), 1005);
  std::vector<std::pair<std::string, std::string>> items;
  for (int i = 0; i < collection.Count(); ++i) {
    EXPECT_TRUE(collection.Items(i).ReadError.empty());
    items.emplace_back(collection.Items(i).Name, collection.Items(i).FileName);
  }
  auto has = [&](const std::string& name, const std::string& file) {
    return std::count(items.begin(), items.end(), std::make_pair(name, file)) == 1;
  };
  EXPECT_TRUE(has("Before", "before.exe"));
  EXPECT_TRUE(has(std::string(16383, 'n'), "c:\\long.exe"));
  EXPECT_TRUE(has("Big", std::string(32 * 1024, 'b')));
  EXPECT_TRUE(has("Zero", "c:\\shown.exe"));  // what the system would start: the text to its first zero
  EXPECT_TRUE(has("Many999", "m999.exe"));
  EXPECT_TRUE(has("After", "after.exe"));
}

// A Run key that is there but cannot be opened (a link into a loop of links,
// the real failure under Wine) is noted, not read as an empty key.
TEST(StartupCollection, ARunKeyThatDoesNotOpenIsNoted) {
  TLoopKey loop;
  ASSERT_TRUE(loop.ok());
  TTestKey parent(HKEY_CURRENT_USER, kTestRoot + "\\Linked");
  TLinkKey link(HKEY_CURRENT_USER, kTestRoot + "\\Linked\\Run", loop.NtPath());
  ASSERT_TRUE(link.ok());
  TStartupCollection collection;
  EXPECT_FALSE(collection.ReadRunKey(kRegCurrentUser, "\\" + kTestRoot + "\\Linked\\Run"));
  EXPECT_FALSE(collection.ReadRunKey(kRegCurrentUser, "\\" + kTestRoot + "\\Linked\\Absent"));
  EXPECT_EQ(collection.Count(), 0);
  ASSERT_EQ(collection.Skipped().size(), 1u);  // the absent key is not a place that could not be read
  EXPECT_EQ(collection.Skipped()[0].Place, "HKEY_CURRENT_USER\\" + kTestRoot + "\\Linked\\Run");
  EXPECT_EQ(collection.Skipped()[0].Message.rfind("Failed to open the key: ", 0), 0u);
}

// A value whose name holds a zero ("Tool\0hidden"), beside the value its name
// begins with and beside none: each is an item with its own command line.
// Asked for by name, such a value would read as the other value, or as
// missing: an empty command line, which the scan passes over unlisted.
TEST(StartupCollection, AValueWhoseNameHoldsAZeroKeepsItsOwnCommandLine) {
  TTestKey key(HKEY_CURRENT_USER, kTestRoot + "\\Hidden");
  key.SetString("Tool", "c:\\tool.exe");
  struct Value { std::wstring name; const wchar_t* data; };
  const Value values[] = {{std::wstring(L"Tool\0hidden", 11), L"c:\\EVIL.exe"},
                          {std::wstring(L"Alone\0x", 7), L"c:\\alone.exe"}};
  for (const Value& v : values) {
    ASSERT_TRUE(SetValueWithCountedName(key.get(), v.name, REG_SZ, v.data,
                                        static_cast<DWORD>((wcslen(v.data) + 1) * sizeof(wchar_t))));
  }
  TStartupCollection collection;
  ASSERT_TRUE(collection.ReadRunKey(kRegCurrentUser, "\\" + kTestRoot + "\\Hidden"));
  EXPECT_TRUE(collection.Skipped().empty());
  std::vector<std::pair<std::string, std::string>> items;
  for (int i = 0; i < collection.Count(); ++i) {
    EXPECT_TRUE(collection.Items(i).ReadError.empty());
    items.emplace_back(collection.Items(i).Name, collection.Items(i).FileName);
  }
  std::sort(items.begin(), items.end());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {std::string("Alone\0x", 7), "c:\\alone.exe"},
      {"Tool", "c:\\tool.exe"},
      {std::string("Tool\0hidden", 11), "c:\\evil.exe"}};
  EXPECT_EQ(items, expected);
}

// The machine's Run key is one key per registry view; the user's is one key
// both views share. A value in each view is an item of that view, two values of
// one name in the two views are two items, and a shared key's value is one.
TEST(StartupCollection, EachViewOfAKeyGivesItsOwnItemsAndASharedKeyOne) {
  const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::string pid = std::to_string(GetCurrentProcessId());
  struct Value {
    HKEY root;
    REGSAM view;
    std::string name;
    const char* data;
  };
  const Value values[] = {{HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "NbOnly64-" + pid, "only64.exe"},
                          {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "NbOnly32-" + pid, "only32.exe"},
                          {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "NbTwin-" + pid, "twin64.exe"},
                          {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "NbTwin-" + pid, "twin32.exe"},
                          {HKEY_CURRENT_USER, KEY_WOW64_32KEY, "NbUser-" + pid, "user.exe"}};
  auto write = [&](const Value& v, bool remove) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(v.root, run.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | v.view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    TRegKey owner(key);
    if (remove) {
      RegDeleteValueA(key, v.name.c_str());
    } else {
      RegSetValueExA(key, v.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.data),
                     static_cast<DWORD>(strlen(v.data) + 1));
    }
  };
  for (const Value& v : values) write(v, false);

  StartupCollection().Collect();
  std::vector<std::string> ours;
  for (int i = 0; i < StartupCollection().Count(); ++i) {
    const TUnitInfo& item = StartupCollection().Items(i);
    if (item.Name.find("-" + pid) == std::string::npos) continue;
    ours.push_back(item.Name.substr(0, item.Name.find('-')) + " " + item.FileName + " " +
                   std::string(RegViewName(item.View)) + (item.RootKey == kRegCurrentUser ? " HKCU" : " HKLM"));
  }
  for (const Value& v : values) write(v, true);
  std::sort(ours.begin(), ours.end());
  const std::vector<std::string> expected = {"NbOnly32 only32.exe 32-bit HKLM", "NbOnly64 only64.exe 64-bit HKLM",
                                             "NbTwin twin32.exe 32-bit HKLM", "NbTwin twin64.exe 64-bit HKLM",
                                             "NbUser user.exe  HKCU"};
  EXPECT_EQ(ours, expected);
}

// Another signed-in user's Run key starts that user's programs: its values are
// items naming the user (the hive's SID where the account is unknown), kept
// apart from the current user's; the classes hive beside it is no user's hive,
// and the current user's own hive is read once, as HKEY_CURRENT_USER.
TEST(StartupCollection, OtherLoadedUsersRunKeysNameTheirUser) {
  const std::string pid = std::to_string(GetCurrentProcessId());
  const std::string hive = "S-1-5-21-77-77-77-" + pid;
  const std::string run = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  struct Value {
    HKEY root;
    std::string key, name;
  };
  const Value values[] = {{HKEY_USERS, hive + run, "NbOther-" + pid},
                          {HKEY_USERS, hive + "_Classes" + run, "NbClassesHive-" + pid},
                          {HKEY_CURRENT_USER, run.substr(1), "NbMine-" + pid}};
  struct Cleanup {
    std::string hive;
    std::string mine;
    ~Cleanup() {
      RegDeleteTreeA(HKEY_USERS, hive.c_str());
      RegDeleteTreeA(HKEY_USERS, (hive + "_Classes").c_str());
      if (TRegKey key = OpenRegKey(kRegCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"))
        RegDeleteValueA(key.get(), mine.c_str());
    }
  } cleanup{hive, "NbMine-" + pid};
  for (const Value& v : values) {
    TRegKey key;
    ASSERT_EQ(RegCreateKeyExA(v.root, v.key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
              ERROR_SUCCESS)
        << v.key;
    ASSERT_TRUE(WriteRegString(key.get(), v.name, "c:\\tools\\" + v.name + ".exe"));
  }

  StartupCollection().Collect();
  std::vector<std::string> ours;
  for (int i = 0; i < StartupCollection().Count(); ++i) {
    const TUnitInfo& item = StartupCollection().Items(i);
    if (item.Name.find("-" + pid) == std::string::npos) continue;
    ours.push_back(item.Name.substr(0, item.Name.find('-')) + " user=" + item.User + " " +
                   RegPlaceName(item.RootKey, item.RegKey, item.View));
  }
  std::sort(ours.begin(), ours.end());
  const std::vector<std::string> expected = {"NbMine user= HKEY_CURRENT_USER" + run,
                                             "NbOther user=" + hive + " HKEY_USERS\\" + hive + run};
  EXPECT_EQ(ours, expected);
}
