#pragma once
// Redirects HKEY_CURRENT_USER of this process to an empty throw-away key: a
// fresh user whose settings and Run key the test owns. Other test programs in
// the same Wine prefix never see it, and it is removed afterwards.
#include <windows.h>

#include <string>

#include "util/win32/uHandles.h"

class TUserSandbox {
public:
  TUserSandbox() {
    ok_ = RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, user_.put(),
                          nullptr) == ERROR_SUCCESS &&
          RegOverridePredefKey(HKEY_CURRENT_USER, user_.get()) == ERROR_SUCCESS;
  }
  ~TUserSandbox() {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    user_.reset();
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
  }
  TUserSandbox(const TUserSandbox&) = delete;
  TUserSandbox& operator=(const TUserSandbox&) = delete;

  bool ok() const { return ok_; }

  // The real user again, and back to the throw-away one: for a test that
  // compares with a child process, which never sees the sandbox.
  void Lift() { RegOverridePredefKey(HKEY_CURRENT_USER, nullptr); }
  void Restore() { RegOverridePredefKey(HKEY_CURRENT_USER, user_.get()); }

private:
  std::string path_ = "Software\\NettlebaneTests\\User-" + std::to_string(GetCurrentProcessId());
  TRegKey user_;
  bool ok_ = false;
};
