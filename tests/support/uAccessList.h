#pragma once
// The tests' own reading of an object's access list (a folder's or a registry
// key's, or a descriptor in memory), by the string forms of its SIDs rather
// than the program's way of making them, and the checks that only
// Administrators and SYSTEM are let in.
// Wine enforces no list. It keeps a registry key's list and hands it back as
// set. It keeps no list for a file or folder: it turns the list it is given
// into the Linux file's mode bits and, when asked, makes a list up from them
// (SYSTEM and the prefix's user with full control, Everyone with reading when
// the mode lets others in). So under Wine a folder's list read back can only
// show whether anyone beyond its owners is let in.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "util/win32/uHandles.h"
#include "util/win32/uWideText.h"

struct TAccessEntry {
  std::string Sid;  // "S-1-5-32-544"
  BYTE Type = 0;    // ACCESS_ALLOWED_ACE_TYPE ...
  BYTE Flags = 0;   // inheritance
  DWORD Mask = 0;
};

struct TAccessList {
  std::string Error;  // empty when read
  bool Protected = false;
  bool HasDacl = false;
  std::vector<TAccessEntry> Entries;
};

inline TAccessList AccessListOf(PSECURITY_DESCRIPTOR descriptor, PACL dacl) {
  TAccessList list;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  list.Protected = (control & SE_DACL_PROTECTED) != 0;
  list.HasDacl = dacl != nullptr;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    TAccessEntry entry{"", header->AceType, header->AceFlags, 0};
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE) {
      // Both kinds share the layout: header, mask, then the SID.
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      entry.Mask = allowed->Mask;
      wchar_t* text = nullptr;
      if (ConvertSidToStringSidW(reinterpret_cast<PSID>(&allowed->SidStart), &text)) {
        TLocalMemory owner(text);
        entry.Sid = WideToUtf8(text);
      }
    }
    list.Entries.push_back(entry);
  }
  return list;
}

inline TAccessList FolderAccessList(const std::string& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring wide = Utf8ToWide(path);
  const DWORD result = GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                             &dacl, nullptr, &descriptor);
  TAccessList failed;
  failed.Error = "GetNamedSecurityInfoW failed: " + std::to_string(result);
  if (result != ERROR_SUCCESS) return failed;
  TLocalMemory owner(descriptor);
  return AccessListOf(descriptor, dacl);
}

inline TAccessList DescriptorAccessList(PSECURITY_DESCRIPTOR descriptor) {
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  TAccessList list;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) list.Error = "no descriptor";
  return list.Error.empty() ? AccessListOf(descriptor, present ? dacl : nullptr) : list;
}

inline TAccessList KeyAccessList(HKEY key) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD result = GetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                       nullptr, &descriptor);
  TAccessList failed;
  failed.Error = "GetSecurityInfo failed: " + std::to_string(result);
  if (result != ERROR_SUCCESS) return failed;
  TLocalMemory owner(descriptor);
  return AccessListOf(descriptor, dacl);
}

// BUILTIN\Administrators and LocalSystem.
inline constexpr char kAdministratorsSid[] = "S-1-5-32-544";
inline constexpr char kSystemSid[] = "S-1-5-18";

// A protected list of exactly two entries, each allowing `allAccess` and
// inherited by folders and files (or keys) below: Administrators and SYSTEM.
// The list in a line, for messages.
inline std::string AccessListText(const TAccessList& list) {
  if (!list.Error.empty()) return list.Error;
  if (!list.HasDacl) return "no access list";
  std::string text = list.Protected ? "protected:" : "not protected:";
  for (const TAccessEntry& entry : list.Entries) {
    char fields[64];
    std::snprintf(fields, sizeof fields, " type %u flags 0x%02X mask 0x%08lX", entry.Type, entry.Flags,
                  static_cast<unsigned long>(entry.Mask));
    text += " [" + entry.Sid + fields + "]";
  }
  return text;
}

inline ::testing::AssertionResult OnlyAdministrators(const TAccessList& list, DWORD allAccess) {
  bool only = list.Error.empty() && list.HasDacl && list.Protected && list.Entries.size() == 2;
  std::set<std::string> sids;
  for (const TAccessEntry& entry : list.Entries) {
    only = only && entry.Type == ACCESS_ALLOWED_ACE_TYPE && entry.Mask == allAccess &&
           entry.Flags == (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    sids.insert(entry.Sid);
  }
  only = only && sids == std::set<std::string>{kAdministratorsSid, kSystemSid};
  if (only) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << AccessListText(list);
}

// The SID of the user this process runs as ("S-1-5-21-...").
inline std::string ProcessUserSid() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return "";
  TKernelHandle token(raw);
  BYTE buffer[256];
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return "";
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) return "";
  TLocalMemory owner(text);
  return WideToUtf8(text);
}

// What can be read back of a folder's list under Wine, and holds of the exact
// list on Windows too: every entry lets in SYSTEM, Administrators or the user
// running the test (Wine's stand-in for the administrators who own it), and
// nobody else is let in (no Everyone, no Users).
inline ::testing::AssertionResult LetsNobodyElseIn(const TAccessList& list) {
  if (!list.Error.empty() || !list.HasDacl) return ::testing::AssertionFailure() << AccessListText(list);
  const std::set<std::string> trusted = {kAdministratorsSid, kSystemSid, ProcessUserSid()};
  for (const TAccessEntry& entry : list.Entries)
    if (entry.Type == ACCESS_ALLOWED_ACE_TYPE && !trusted.count(entry.Sid))
      return ::testing::AssertionFailure() << AccessListText(list);
  return ::testing::AssertionSuccess();
}
