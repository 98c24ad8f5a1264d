// The administrators' access list: built exactly (Administrators and SYSTEM,
// full control, inherited below, protected), kept by a registry key as set,
// and a folder made with it lets nobody else in. Wine enforces none of it;
// what it keeps is read back (see support/uAccessList.h).
#include "util/win32/uAdminOnlyAccess.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/uAccessList.h"
#include "util/uUtils.h"
#include "util/win32/uHandles.h"
#include "util/win32/uWideText.h"

namespace {

// The same builder runs with the file and the registry full-access masks, since OnlyAdministrators
// checks each entry against the mask it is given.
TEST(AdminOnlyAccess, TheListLetsOnlyAdministratorsAndSystemIn) {
  for (const DWORD allAccess : {DWORD(FILE_ALL_ACCESS), DWORD(KEY_ALL_ACCESS)}) {
    TAdminOnlySecurity security(allAccess);
    ASSERT_TRUE(security.ok()) << security.Error();
    EXPECT_TRUE(OnlyAdministrators(DescriptorAccessList(security.Descriptor()), allAccess)) << allAccess;
    // The attributes point at the object's own descriptor and mark nothing inheritable, so child
    // processes get no handle made with them.
    EXPECT_EQ(security.Attributes()->lpSecurityDescriptor, security.Descriptor());
    EXPECT_FALSE(security.Attributes()->bInheritHandle);
  }
}

TEST(AdminOnlyAccess, ARegistryKeyKeepsTheList) {
  // The process id in the name keeps concurrent test runs off each other's keys.
  const std::wstring path = L"Software\\NettlebaneTests\\AdminOnly-" + std::to_wstring(GetCurrentProcessId());
  TRegKey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                            nullptr),
            ERROR_SUCCESS);
  // A freshly created key must fail first, so the later pass can only come from
  // RestrictKeyToAdministrators.
  ASSERT_FALSE(OnlyAdministrators(KeyAccessList(key.get()), KEY_ALL_ACCESS)) << "a key of another list at first";
  std::string error;
  EXPECT_TRUE(RestrictKeyToAdministrators(key.get(), &error)) << error;
  EXPECT_TRUE(OnlyAdministrators(KeyAccessList(key.get()), KEY_ALL_ACCESS));
  key.reset();
  RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
}

TEST(AdminOnlyAccess, AFolderMadeWithTheListLetsNobodyElseIn) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::string base = WideToUtf8(temp) + "nbadminonly-" + std::to_string(GetCurrentProcessId());
  const std::string plain = base + "-plain", restricted = base + "-restricted";
  ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(plain).c_str(), nullptr));
  // The plain folder failing the check shows LetsNobodyElseIn tells the two folders apart.
  ASSERT_FALSE(LetsNobodyElseIn(FolderAccessList(plain))) << "a plain folder lets others in";
  EXPECT_TRUE(CreateAdminOnlyFolder(restricted));
  EXPECT_TRUE(LetsNobodyElseIn(FolderAccessList(restricted)));
  // Creating the same path again fails, and the last error is read straight after, before another
  // call can replace it.
  EXPECT_FALSE(CreateAdminOnlyFolder(restricted));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  std::error_code ignored;
  // With an error_code, remove_all reports trouble there instead of throwing, and cleanup errors
  // are dropped.
  for (const std::string& folder : {plain, restricted}) std::filesystem::remove_all(PathOfText(folder), ignored);
}

}  // namespace
