#pragma once
// A quarantine key place of a test's own, below
// HKEY_CURRENT_USER\Software\NettlebaneTests\<tag>-<pid>, deleted with its key
// before and after: entries sealed with a key the machine's programs do not
// use, a key replaced or damaged, without touching the machine's own key,
// which every test program of the prefix shares.
#include <windows.h>

#include <string>
#include <vector>

#include "removal/win32/uQuarantineKey.h"
#include "util/win32/uHandles.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uWideText.h"

class TTestKeyPlace {
public:
  explicit TTestKeyPlace(const std::string& tag)
      : place_{kRegCurrentUser, "Software\\NettlebaneTests\\" + tag + "-" + std::to_string(GetCurrentProcessId()),
               "MacKey"} {
    Delete();
  }
  ~TTestKeyPlace() { Delete(); }
  TTestKeyPlace(const TTestKeyPlace&) = delete;
  TTestKeyPlace& operator=(const TTestKeyPlace&) = delete;

  const TQuarantineKeyPlace& get() const { return place_; }
  // Sets the value as it is (a damaged key, another type).
  void SetValue(DWORD type, const std::string& data) const {
    TRegKey key = CreateRegKey(place_.Root, place_.Path, KEY_ALL_ACCESS | KEY_WOW64_64KEY);
    RegSetValueExW(key.get(), Utf8ToWide(place_.Value).c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                   static_cast<DWORD>(data.size()));
  }
  // The value's bytes; empty when there is none.
  std::vector<BYTE> Value() const {
    TRegKey key = OpenRegKey(place_.Root, place_.Path, KEY_READ | KEY_WOW64_64KEY);
    std::vector<BYTE> data(8192);
    DWORD size = static_cast<DWORD>(data.size());
    if (!key || RegQueryValueExW(key.get(), Utf8ToWide(place_.Value).c_str(), nullptr, nullptr, data.data(), &size) !=
                    ERROR_SUCCESS)
      return {};
    data.resize(size);
    return data;
  }
  // Replaces the key with a new one, as if the entries had been sealed on another machine.
  bool Renew() const {
    Delete();
    return TQuarantineKey::ReadOrCreate(place_).ok();
  }

private:
  void Delete() const { RegDeleteTreeW(HKEY_CURRENT_USER, Utf8ToWide(place_.Path).c_str()); }
  TQuarantineKeyPlace place_;
};
