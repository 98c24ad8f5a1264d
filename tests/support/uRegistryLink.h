#pragma once
// Registry link keys for the tests: a key that is there (its parent lists it)
// but cannot be opened, because it leads into a loop of links that the system
// gives up following. Wine does not enforce key permissions, so this is the
// real way to make an open fail there for another reason than "not found".
#include <windows.h>

#include <string>

#include "inventory/win32/uLoadedUsers.h"
#include "util/win32/uHandles.h"
#include "util/win32/uWideText.h"

// "\Registry\User\<SID>": HKEY_CURRENT_USER as the system's own paths name it.
inline std::wstring CurrentUserNtPath() {
  const std::string sid = CurrentUserSid();
  return sid.empty() ? std::wstring() : L"\\Registry\\User\\" + Utf8ToWide(sid);
}

// Makes root\path a link key to `target` (a path as above); deletes the link
// itself again (not what it leads to) when it goes. The parent key must exist:
// parents made on the way would be made as links too. Volatile: a test that dies
// leaves nothing once the registry service restarts.
class TLinkKey {
public:
  TLinkKey(HKEY root, std::string path, const std::wstring& target) : root_(root), path_(std::move(path)) {
    TRegKey link;
    if (RegCreateKeyExW(root_, Utf8ToWide(path_).c_str(), 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, link.put(), nullptr) != ERROR_SUCCESS) {
      return;
    }
    ok_ = RegSetValueExW(link.get(), L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                         static_cast<DWORD>(target.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  ~TLinkKey() {
    // Deleting by name would follow the link; the link itself is opened and deleted.
    using TNtDeleteKey = LONG(NTAPI*)(HANDLE);
    const auto deleteKey = reinterpret_cast<TNtDeleteKey>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
    TRegKey link;
    if (deleteKey && RegOpenKeyExW(root_, Utf8ToWide(path_).c_str(), REG_OPTION_OPEN_LINK, DELETE | KEY_QUERY_VALUE,
                                   link.put()) == ERROR_SUCCESS) {
      deleteKey(link.get());
    }
  }
  TLinkKey(const TLinkKey&) = delete;
  TLinkKey& operator=(const TLinkKey&) = delete;
  bool ok() const { return ok_; }

private:
  HKEY root_;
  std::string path_;
  bool ok_ = false;
};

// A link that leads to itself, under HKEY_CURRENT_USER\Software\NettlebaneTests.
// Any link to it (see LinkInto) cannot be opened either.
class TLoopKey {
public:
  TLoopKey()
      : path_("Software\\NettlebaneTests\\Loop-" + std::to_string(GetCurrentProcessId())),
        ntPath_(CurrentUserNtPath() + L"\\" + Utf8ToWide(path_)),
        self_(HKEY_CURRENT_USER, path_, ntPath_) {}
  bool ok() const { return self_.ok(); }
  const std::wstring& NtPath() const { return ntPath_; }

private:
  std::string path_;
  std::wstring ntPath_;
  TLinkKey self_;
};
