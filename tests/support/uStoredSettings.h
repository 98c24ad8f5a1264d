#pragma once
// Values under the real HKEY_CURRENT_USER\Software\Nettlebane for a test that
// starts the program or nbscan (another process, which a TUserSandbox of the
// test does not reach). Each value named is remembered as it was and put back
// (or deleted again) when the owner goes, so the prefix's user keeps their
// settings whatever the test does. Entries of tests that use it share the
// CTest resource lock UserSettings (tests/CMakeLists.txt).
#include <windows.h>

#include <string>
#include <vector>

#include "util/win32/uHandles.h"

class TStoredSettings {
public:
  // The values to remember; the program may write others of them itself
  // (LastCheck after a check), so name those too.
  explicit TStoredSettings(std::vector<std::string> names) {
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Nettlebane", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.put(),
                    nullptr);
    for (std::string& name : names) {
      TSaved saved;
      saved.name = std::move(name);
      DWORD size = 0;
      if (RegQueryValueExA(key_.get(), saved.name.c_str(), nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
        saved.data.resize(size);
        saved.existed = RegQueryValueExA(key_.get(), saved.name.c_str(), nullptr, &saved.type,
                                         reinterpret_cast<BYTE*>(saved.data.data()), &size) == ERROR_SUCCESS;
      }
      saved_.push_back(std::move(saved));
    }
  }
  ~TStoredSettings() {
    for (const TSaved& saved : saved_) {
      if (saved.existed) {
        RegSetValueExA(key_.get(), saved.name.c_str(), 0, saved.type,
                       reinterpret_cast<const BYTE*>(saved.data.data()), static_cast<DWORD>(saved.data.size()));
      } else {
        RegDeleteValueA(key_.get(), saved.name.c_str());
      }
    }
  }
  TStoredSettings(const TStoredSettings&) = delete;
  TStoredSettings& operator=(const TStoredSettings&) = delete;

  bool ok() const { return static_cast<bool>(key_); }
  void SetText(const std::string& name, const std::string& value) {
    RegSetValueExA(key_.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
  }
  void SetNumber(const std::string& name, DWORD value) {
    RegSetValueExA(key_.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }

private:
  struct TSaved {
    std::string name;
    DWORD type = 0;
    std::string data;
    bool existed = false;
  };
  TRegKey key_;
  std::vector<TSaved> saved_;
};
