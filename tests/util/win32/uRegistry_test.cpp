#include "util/win32/uRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/uCountedValueName.h"
#include "support/uRegistryLink.h"
#include "util/uErrors.h"
#include "util/win32/uSystemError.h"
#include "util/win32/uWideText.h"

TEST(RootKeyToHKey, StoredRootsBecomeThePredefinedKeys) {
  struct Case { TRegRoot root; HKEY expected; };
  const Case cases[] = {
      {kRegClassesRoot, HKEY_CLASSES_ROOT},
      {kRegCurrentUser, HKEY_CURRENT_USER},
      {kRegLocalMachine, HKEY_LOCAL_MACHINE},
      {kRegUsers, HKEY_USERS},
  };
  for (const Case& c : cases) EXPECT_EQ(RootKeyToHKey(c.root), c.expected) << std::hex << c.root;
#if defined(_WIN64)
  // Sign extension, not zero extension: the upper half is all ones.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(RootKeyToHKey(kRegCurrentUser)), 0xFFFFFFFF80000001ull);
#endif
}

TEST(OpenRegKey, OpensThroughAStoredRootAndTreatsMissingKeysAsAbsent) {
  const std::string subKey = "Software\\NettlebaneTests\\OpenRegKey-" + std::to_string(GetCurrentProcessId());
  HKEY created = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                            nullptr),
            ERROR_SUCCESS);
  TRegKey owner(created);
  const DWORD value = 42;
  ASSERT_EQ(RegSetValueExA(created, "Answer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);

  TRegKey key = OpenRegKey(kRegCurrentUser, subKey);
  ASSERT_TRUE(key.valid());
  DWORD read = 0, size = sizeof read;
  EXPECT_EQ(RegQueryValueExA(key.get(), "Answer", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(read, 42u);

  EXPECT_FALSE(OpenRegKey(kRegCurrentUser, subKey + "\\Missing").valid());
  key.reset();
  owner.reset();
  RegDeleteKeyA(HKEY_CURRENT_USER, subKey.c_str());
}

// Value names and texts with letters inside and outside the ANSI code page, and
// a name with a lone surrogate (legal in the registry, and a way to hide from a
// program that mangles it): each is listed, read and deleted by the name it was
// listed under, and a value named with the question marks an ANSI call would
// have made of another name is never touched in its place.
TEST(RegistryNames, EveryNameIsListedReadAndDeletedAsItIs) {
  const std::string subKey = "Software\\NettlebaneTests\\Names-" + std::to_string(GetCurrentProcessId());
  TRegKey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Utf8ToWide(subKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            key.put(), nullptr),
            ERROR_SUCCESS);
  const std::wstring names[] = {L"Caf\u00e9", L"\u0418\u0432\u0430\u043d", L"\u4e2d\U0001F600", L"\xD800hidden",
                                L"????"};
  for (const std::wstring& name : names) {
    const std::wstring data = L"C:\\" + name + L"\\x.exe";
    ASSERT_EQ(RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  const std::vector<std::string> listed = RegValueNames(key.get());
  ASSERT_EQ(listed.size(), std::size(names));
  for (const std::string& name : listed) {
    EXPECT_EQ(ReadRegString(key.get(), name), "C:\\" + name + "\\x.exe");
  }
  for (const std::string& name : listed) {
    if (name == "????") continue;
    EXPECT_TRUE(DeleteRegValue(key.get(), name));
    EXPECT_FALSE(RegValueExists(key.get(), name));
  }
  EXPECT_EQ(RegValueNames(key.get()), std::vector<std::string>{"????"});
  key.reset();
  RegDeleteTreeW(HKEY_CURRENT_USER, Utf8ToWide(subKey).c_str());
}

TEST(RegistryWriters, WriteReadAndDeleteValuesOfAKeyTheyCreate) {
  const std::string subKey = "Software\\NettlebaneTests\\Writers-" + std::to_string(GetCurrentProcessId());
  TRegKey key = CreateRegKey(kRegCurrentUser, "\\" + subKey + "\\Deeper");
  ASSERT_TRUE(key);
  EXPECT_TRUE(WriteRegString(key.get(), "Text", "hello"));
  EXPECT_TRUE(WriteRegInteger(key.get(), "Number", 7));
  EXPECT_TRUE(WriteRegBinary(key.get(), "Bytes", {1, 0, 255}));
  EXPECT_TRUE(WriteRegBinary(key.get(), "Empty", {}));
  EXPECT_EQ(ReadRegString(key.get(), "Text"), "hello");
  EXPECT_EQ(ReadRegInteger(key.get(), "Number"), 7u);
  EXPECT_EQ(ReadRegBinary(key.get(), "Bytes"), (std::vector<std::uint8_t>{1, 0, 255}));
  EXPECT_TRUE(ReadRegBinary(key.get(), "Empty").empty());
  EXPECT_TRUE(ReadRegBinary(key.get(), "Missing").empty());
  EXPECT_EQ(ReadRegIntegerIfPresent(key.get(), "Number"), std::optional<std::uint32_t>(7));
  EXPECT_EQ(ReadRegIntegerIfPresent(key.get(), "Missing"), std::nullopt);
  EXPECT_THROW(ReadRegInteger(key.get(), "Missing"), ENbError);
  EXPECT_THROW(ReadRegIntegerIfPresent(key.get(), "Text"), ENbError);
  EXPECT_THROW(ReadRegBinary(key.get(), "Text"), ENbError);
  EXPECT_THROW(ReadRegBinary(key.get(), "Number"), ENbError);
  EXPECT_TRUE(DeleteRegValue(key.get(), "Text"));
  EXPECT_FALSE(RegValueExists(key.get(), "Text"));
  EXPECT_TRUE(DeleteRegValue(key.get(), "Text"));  // already absent
  key.reset();
  RegDeleteTreeA(HKEY_CURRENT_USER, subKey.c_str());
}

namespace {

// A throw-away key under HKEY_CURRENT_USER, deleted with its subtree.
class TScratchKey {
public:
  explicit TScratchKey(const std::string& name)
      : path_("Software\\NettlebaneTests\\" + name + "-" + std::to_string(GetCurrentProcessId())) {
    RegCreateKeyExW(HKEY_CURRENT_USER, Utf8ToWide(path_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.put(),
                    nullptr);
  }
  ~TScratchKey() {
    key_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, Utf8ToWide(path_).c_str());
  }
  HKEY get() const { return key_.get(); }
  const std::string& path() const { return path_; }
  bool SetString(const std::wstring& name, const std::wstring& data) const {
    return RegSetValueExW(key_.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  bool AddSubKey(const std::wstring& name) const {
    TRegKey sub;
    return RegCreateKeyExW(key_.get(), name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, sub.put(), nullptr) ==
           ERROR_SUCCESS;
  }

private:
  std::string path_;
  TRegKey key_;
};

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Long names beside many ordinary ones: the name buffer starts small and grows,
// and no entry is left out. Value names reach 16,383 characters; key names 255
// (Wine also takes 256).
TEST(RegistryLists, LongNamesAndManyEntriesAreAllListed) {
  TScratchKey key("Lists");
  ASSERT_TRUE(key.get());
  std::vector<std::string> values, subKeys;
  for (int i = 0; i < 1500; ++i) {
    const std::string name = "v" + std::to_string(i);
    ASSERT_TRUE(key.SetString(Utf8ToWide(name), L"x.exe"));
    values.push_back(name);
  }
  for (const std::size_t length : {255u, 256u, 257u, 1000u, 16383u}) {
    const std::string name(length, static_cast<char>('a' + length % 26));
    ASSERT_TRUE(key.SetString(Utf8ToWide(name), L"long.exe")) << length;
    values.push_back(name);
  }
  for (int i = 0; i < 300; ++i) {
    const std::string name = "k" + std::to_string(i);
    ASSERT_TRUE(key.AddSubKey(Utf8ToWide(name)));
    subKeys.push_back(name);
  }
  for (const std::size_t length : {254u, 255u, 256u}) {
    const std::string name(length, static_cast<char>('a' + length % 26));
    if (key.AddSubKey(Utf8ToWide(name))) subKeys.push_back(name);  // 256: where the system takes it
  }

  const TRegNames listedValues = ListRegValueNames(key.get());
  EXPECT_TRUE(listedValues.Failures.empty());
  EXPECT_EQ(Sorted(listedValues.Names), Sorted(values));
  EXPECT_EQ(ReadRegString(key.get(), std::string(16383, 'a' + 16383 % 26)), "long.exe");
  const TRegNames listedKeys = ListRegSubKeyNames(key.get());
  EXPECT_TRUE(listedKeys.Failures.empty());
  EXPECT_EQ(Sorted(listedKeys.Names), Sorted(subKeys));
  EXPECT_EQ(RegValueNames(key.get()), listedValues.Names);
  EXPECT_EQ(RegSubKeyNames(key.get()), listedKeys.Names);
}

// Entries that cannot be listed are named, by position and the registry's
// message, never left out unsaid. A handle without the right to enumerate is
// the real failure (Wine checks a handle's rights, not a key's permissions).
TEST(RegistryLists, EntriesThatCannotBeListedAreNamed) {
  TScratchKey key("Unlisted");
  ASSERT_TRUE(key.SetString(L"one", L"1") && key.SetString(L"two", L"2"));
  ASSERT_TRUE(key.AddSubKey(L"a") && key.AddSubKey(L"b") && key.AddSubKey(L"c"));
  const std::string denied = SystemErrorText(ERROR_ACCESS_DENIED);
  struct Case {
    REGSAM access;
    TRegNames (*list)(HKEY);
    std::vector<std::string> names, failures;
  };
  const Case cases[] = {
      {KEY_QUERY_VALUE, &ListRegSubKeyNames, {}, {"Failed to list subkeys 1 to 3 of 3: " + denied}},
      {KEY_ENUMERATE_SUB_KEYS, &ListRegValueNames, {}, {"Failed to list values 1 to 2 of 2: " + denied}},
      {KEY_QUERY_VALUE, &ListRegValueNames, {"one", "two"}, {}},
      {KEY_ENUMERATE_SUB_KEYS, &ListRegSubKeyNames, {"a", "b", "c"}, {}},
  };
  for (const Case& c : cases) {
    TRegKey handle = OpenRegKey(kRegCurrentUser, key.path(), c.access);
    ASSERT_TRUE(handle);
    const TRegNames listed = c.list(handle.get());
    EXPECT_EQ(Sorted(listed.Names), c.names);
    EXPECT_EQ(listed.Failures, c.failures);
  }
  const TRegNames closed = ListRegValueNames(nullptr);  // no key at all: nothing counted
  EXPECT_TRUE(closed.Names.empty());
  ASSERT_EQ(closed.Failures.size(), 1u);
  EXPECT_EQ(closed.Failures[0].rfind("Failed to list the values: ", 0), 0u);
}

// Single entries failing between good ones cannot be made to happen on demand
// under Wine (nor on Windows): a stand-in enumeration fails where the table
// says, with the results the registry gives.
TEST(RegistryLists, TheWalkGoesOnPastEachFailingEntry) {
  struct Case {
    const char* pattern;  // per index: 'n' a name, 'L' a name of 20,000 characters, '5' access denied,
                          // 'X' invalid data, 'M' more data even at the largest buffer, '.' no more items
    std::vector<std::string> names;
    std::vector<std::string> failures;
  };
  const std::string denied = SystemErrorText(ERROR_ACCESS_DENIED);
  const std::string invalid = SystemErrorText(ERROR_INVALID_DATA);
  const std::string more = SystemErrorText(ERROR_MORE_DATA);
  const Case cases[] = {
      {"nnn", {"e0", "e1", "e2"}, {}},
      {"n5n", {"e0", "e2"}, {"Failed to list value 2 of 3: " + denied}},
      {"55n55", {"e2"}, {"Failed to list values 1 to 2 of 5: " + denied, "Failed to list values 4 to 5 of 5: " + denied}},
      {"n5Xn", {"e0", "e3"}, {"Failed to list value 2 of 4: " + denied, "Failed to list value 3 of 4: " + invalid}},
      {"nLMn", {"e0", std::string(20000, 'L'), "e3"}, {"Failed to list value 3 of 4: " + more}},
      {"n5..", {"e0"}, {"Failed to list value 2 of 4: " + denied}},  // entries deleted meanwhile
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const std::string pattern = c.pattern;
    const TRegNames listed = ListRegNames(static_cast<DWORD>(pattern.size()), "value",
                                          [&](DWORD index, wchar_t* name, DWORD* length) -> LONG {
                                            const std::wstring text = pattern[index] == 'L'
                                                                          ? std::wstring(20000, L'L')
                                                                          : L"e" + std::to_wstring(index);
                                            switch (pattern[index]) {
                                              case '5': return ERROR_ACCESS_DENIED;
                                              case 'X': return ERROR_INVALID_DATA;
                                              case 'M': return ERROR_MORE_DATA;
                                              case '.': return ERROR_NO_MORE_ITEMS;
                                            }
                                            if (text.size() + 1 > *length) return ERROR_MORE_DATA;
                                            text.copy(name, text.size());
                                            name[text.size()] = L'\0';
                                            *length = static_cast<DWORD>(text.size());
                                            return ERROR_SUCCESS;
                                          });
    EXPECT_EQ(listed.Names, c.names);
    EXPECT_EQ(listed.Failures, c.failures);
  }
}

// An open says why it failed: absent, or there and not opening. A link into a
// loop of links is the real failure under Wine.
TEST(TryOpenRegKey, TellsAnAbsentKeyFromOneThatDoesNotOpen) {
  TScratchKey key("TryOpen");
  TLoopKey loop;
  ASSERT_TRUE(loop.ok());
  TLinkKey link(HKEY_CURRENT_USER, key.path() + "\\Link", loop.NtPath());
  ASSERT_TRUE(link.ok());
  ASSERT_TRUE(key.AddSubKey(L"Plain"));
  EXPECT_EQ(ListRegSubKeyNames(key.get()).Names, (std::vector<std::string>{"Link", "Plain"}));

  TRegKey opened;
  EXPECT_EQ(TryOpenRegKey(kRegCurrentUser, "\\" + key.path() + "\\Plain", kRegFullAccess, opened), ERROR_SUCCESS);
  EXPECT_TRUE(opened);
  EXPECT_EQ(TryOpenRegKey(kRegCurrentUser, key.path() + "\\Missing", kRegFullAccess, opened), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(opened);
  const LONG linked = TryOpenRegSubKey(key.get(), "Link", KEY_READ, opened);
  EXPECT_NE(linked, ERROR_SUCCESS);
  EXPECT_NE(linked, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(opened);
  EXPECT_EQ(TryOpenRegSubKey(nullptr, "Plain", KEY_READ, opened), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(OpenRegSubKey(key.get(), "Link"));
}

// Value data: text up to its first zero, and no buffer made for more data than
// any value the program reads can hold.
TEST(ReadRegString, TakesTextToItsFirstZeroAndRefusesHugeData) {
  TScratchKey key("Data");
  auto set = [&](const wchar_t* name, DWORD type, const std::wstring& data, std::size_t bytes) {
    return RegSetValueExW(key.get(), name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(bytes)) == ERROR_SUCCESS;
  };
  const std::wstring big(32 * 1024, L'b');
  const std::wstring huge(kMaxRegDataBytes / sizeof(wchar_t) + 1, L'h');
  const std::wstring zeros(L"a.exe\0evil.exe\0", 15);
  ASSERT_TRUE(set(L"Big", REG_SZ, big, (big.size() + 1) * 2));
  ASSERT_TRUE(set(L"AtLimit", REG_SZ, huge, kMaxRegDataBytes));
  ASSERT_TRUE(set(L"Huge", REG_SZ, huge, (huge.size() + 1) * 2));
  ASSERT_TRUE(set(L"Zeros", REG_SZ, zeros, zeros.size() * 2));
  ASSERT_TRUE(set(L"Unended", REG_SZ, L"abc", 6));
  ASSERT_TRUE(set(L"OddBytes", REG_EXPAND_SZ, L"abc", 5));
  ASSERT_TRUE(set(L"HugeBinary", REG_BINARY, huge, huge.size() * 2));
  EXPECT_EQ(ReadRegString(key.get(), "Big"), WideToUtf8(big));
  EXPECT_EQ(ReadRegString(key.get(), "AtLimit").size(), kMaxRegDataBytes / sizeof(wchar_t));
  EXPECT_EQ(ReadRegString(key.get(), "Zeros"), "a.exe");
  EXPECT_EQ(ReadRegString(key.get(), "Unended"), "abc");
  EXPECT_EQ(ReadRegString(key.get(), "OddBytes"), "ab");
  try {
    ReadRegString(key.get(), "Huge");
    ADD_FAILURE() << "nothing raised";
  } catch (const ENbError& e) {
    EXPECT_STREQ(e.what(), "Failed to get data for 'Huge'");
  }
  EXPECT_THROW(ReadRegBinary(key.get(), "HugeBinary"), ENbError);
}

namespace {

// "name=text" for a value read as text, "name!error" for one that was not.
std::vector<std::string> Described(const std::vector<TRegTextValue>& values) {
  std::vector<std::string> lines;
  for (const TRegTextValue& value : values) {
    EXPECT_TRUE(value.Error.empty() || value.Text.empty()) << value.Name;
    lines.push_back(value.Error.empty() ? value.Name + "=" + value.Text : value.Name + "!" + value.Error);
  }
  return Sorted(lines);
}

}  // namespace

// A key's values with their texts in one walk, one call per value where the
// name and the data fit the walk's buffers: data on both sides of the first
// buffer and of the cap, names on both sides of theirs, both too long at once,
// every type. Each value reads as ReadRegString reads it by name, and a value
// whose name holds a zero (which no call by name reaches) with its own data.
TEST(ListRegTextValues, ReadsEveryValueAsReadRegStringDoes) {
  TScratchKey key("TextValues");
  ASSERT_TRUE(key.get());
  const std::string data = "Failed to get data for '", type = "Invalid data type for '";
  const std::size_t capChars = kMaxRegDataBytes / sizeof(wchar_t);
  struct Case {
    std::wstring name;
    DWORD type;
    std::wstring data;
    std::size_t bytes;  // how much of data is stored
    std::string expected;  // "=text" or "!error"
  };
  auto text = [](const std::wstring& t) { return (t.size() + 1) * sizeof(wchar_t); };
  const std::wstring chars1023(1023, L'f'), chars1024(1024, L's'), chars16k(16 * 1024, L'b'), over(capChars + 1, L'o'), longName(16383, L'n'), zeros(L"a.exe\0evil.exe\0", 15);
  const Case cases[] = {
      {L"Plain", REG_SZ, L"C:\\Tool\\TOOL.EXE /min", text(L"C:\\Tool\\TOOL.EXE /min"), "=C:\\Tool\\TOOL.EXE /min"},
      {L"Expand", REG_EXPAND_SZ, L"%SystemRoot%\\a.exe", text(L"%SystemRoot%\\a.exe"), "=%SystemRoot%\\a.exe"},
      {L"", REG_SZ, L"c:\\default.exe", text(L"c:\\default.exe"), "=c:\\default.exe"},
      {L"Caf\u00e9", REG_SZ, L"\u4e2d.exe", text(L"\u4e2d.exe"), "=\xE4\xB8\xAD.exe"},
      {L"Empty", REG_SZ, L"", 0, "="},
      {L"Zeros", REG_SZ, zeros, zeros.size() * sizeof(wchar_t), "=a.exe"},
      {L"Unended", REG_SZ, L"abc", 6, "=abc"},
      {L"OddBytes", REG_EXPAND_SZ, L"abc", 5, "=ab"},
      {L"Number", REG_DWORD, std::wstring(L"\x0001\x0000", 2), 4, "!" + type + "Number'"},
      {L"Binary", REG_BINARY, L"\x0201", 2, "!" + type + "Binary'"},
      {L"Multi", REG_MULTI_SZ, std::wstring(L"m.exe\0\0", 7), 14, "!" + type + "Multi'"},
      {L"Fits", REG_SZ, chars1023, text(chars1023), "=" + std::string(1023, 'f')},
      {L"JustOver", REG_SZ, chars1024, text(chars1024), "=" + std::string(1024, 's')},
      {L"Big", REG_SZ, chars16k, text(chars16k), "=" + std::string(16 * 1024, 'b')},
      // Stored without a zero after it (the system adds one to text that has one just beyond).
      {L"AtCap", REG_SZ, over, kMaxRegDataBytes, "=" + std::string(capChars, 'o')},
      {L"OverCap", REG_SZ, over, text(over), "!" + data + "OverCap'"},
      {L"OverCapBinary", REG_BINARY, over, text(over), "!" + type + "OverCapBinary'"},
      {std::wstring(255, L'k'), REG_SZ, L"255.exe", text(L"255.exe"), "=255.exe"},
      {std::wstring(256, L'l'), REG_SZ, L"256.exe", text(L"256.exe"), "=256.exe"},
      {longName, REG_SZ, L"long.exe", text(L"long.exe"), "=long.exe"},
      // Name and data both too long for the first buffers.
      {std::wstring(5000, L'w'), REG_EXPAND_SZ, chars16k, text(chars16k), "=" + std::string(16 * 1024, 'b')},
      {std::wstring(6000, L'x'), REG_SZ, over, text(over), "!" + data + std::string(6000, 'x') + "'"},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    ASSERT_EQ(RegSetValueExW(key.get(), c.name.c_str(), 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                             static_cast<DWORD>(c.bytes)),
              ERROR_SUCCESS)
        << WideToUtf8(c.name).substr(0, 20);
    expected.push_back(WideToUtf8(c.name) + c.expected);
  }
  const std::wstring hidden(L"Tool\0hidden", 11);
  ASSERT_TRUE(key.SetString(L"Tool", L"c:\\tool.exe"));
  ASSERT_TRUE(SetValueWithCountedName(key.get(), hidden, REG_SZ, L"c:\\hidden.exe", sizeof L"c:\\hidden.exe"));
  expected.push_back("Tool=c:\\tool.exe");
  expected.push_back(std::string("Tool\0hidden", 11) + "=c:\\hidden.exe");
  // Deleting it by name would delete "Tool": refused.
  EXPECT_FALSE(DeleteRegValue(key.get(), std::string("Tool\0hidden", 11)));
  EXPECT_TRUE(RegValueExists(key.get(), "Tool"));

  const TRegTextValues listed = ListRegTextValues(key.get());
  EXPECT_TRUE(listed.Failures.empty());
  EXPECT_EQ(Described(listed.Values), Sorted(expected));
  for (const TRegTextValue& value : listed.Values) {
    if (value.Name.find('\0') != std::string::npos) continue;  // out of reach by name
    SCOPED_TRACE(value.Name.substr(0, 20));
    try {
      EXPECT_EQ(ReadRegString(key.get(), value.Name), value.Text);
      EXPECT_EQ(value.Error, "");
    } catch (const ENbError& e) {
      EXPECT_EQ(value.Error, e.what());
    }
  }
}

// Values that cannot be listed are named as ListRegValueNames names them.
TEST(ListRegTextValues, ValuesThatCannotBeListedAreNamed) {
  TScratchKey key("TextValuesDenied");
  ASSERT_TRUE(key.SetString(L"one", L"1") && key.SetString(L"two", L"2"));
  TRegKey handle = OpenRegKey(kRegCurrentUser, key.path(), KEY_ENUMERATE_SUB_KEYS);
  ASSERT_TRUE(handle);
  const TRegTextValues denied = ListRegTextValues(handle.get());
  EXPECT_TRUE(denied.Values.empty());
  EXPECT_EQ(denied.Failures,
            std::vector<std::string>{"Failed to list values 1 to 2 of 2: " + SystemErrorText(ERROR_ACCESS_DENIED)});
  const TRegTextValues closed = ListRegTextValues(nullptr);
  EXPECT_TRUE(closed.Values.empty());
  ASSERT_EQ(closed.Failures.size(), 1u);
  EXPECT_EQ(closed.Failures[0].rfind("Failed to list the values: ", 0), 0u);
}
