#include "util/win32/uRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/win32/uWideText.h"

#include "util/uErrors.h"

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
  EXPECT_THROW(ReadRegBinary(key.get(), "Text"), ENbError);
  EXPECT_THROW(ReadRegBinary(key.get(), "Number"), ENbError);
  EXPECT_TRUE(DeleteRegValue(key.get(), "Text"));
  EXPECT_FALSE(RegValueExists(key.get(), "Text"));
  EXPECT_TRUE(DeleteRegValue(key.get(), "Text"));  // already absent
  key.reset();
  RegDeleteTreeA(HKEY_CURRENT_USER, subKey.c_str());
}
