#include "util/win32/uRegistry.h"

#include <gtest/gtest.h>

#include <string>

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
