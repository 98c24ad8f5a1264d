#pragma once
// Redirects HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT of this process to empty
// throw-away keys, so a collector walks only what a test put there: other test
// programs running beside it in the same prefix never see the test's (sometimes
// deliberately broken) registrations, and the walk is short and in a known order.
// The redirection reaches the default registry view only: while it lives, the
// collectors walk that view alone.
#include <windows.h>

#include <string>

#include "util/win32/uHandles.h"
#include "util/win32/uRegViewAccess.h"
#include "util/win32/uWideText.h"

class TRegistrySandbox {
public:
  TRegistrySandbox() {
    RegCreateKeyExA(HKEY_CURRENT_USER, (path_ + "\\Machine").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    machine_.put(), nullptr);
    RegCreateKeyExA(HKEY_CURRENT_USER, (path_ + "\\Classes").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    classes_.put(), nullptr);
    ok_ = machine_ && classes_ && RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine_.get()) == ERROR_SUCCESS &&
          RegOverridePredefKey(HKEY_CLASSES_ROOT, classes_.get()) == ERROR_SUCCESS;
    OverrideRegViews(std::vector<TRegView>{TRegView::Default});
  }
  ~TRegistrySandbox() {
    OverrideRegViews(std::nullopt);
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    machine_.reset();
    classes_.reset();
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
  }
  TRegistrySandbox(const TRegistrySandbox&) = delete;
  TRegistrySandbox& operator=(const TRegistrySandbox&) = delete;

  bool ok() const { return ok_; }

private:
  std::string path_ = "Software\\NettlebaneTests\\Sandbox-" + std::to_string(GetCurrentProcessId());
  TRegKey machine_, classes_;
  bool ok_ = false;
};

// Creates (or opens) a key and sets values in it; the sandbox removes it.
// Names and texts are UTF-8, written through the wide calls.
class TKeyWriter {
public:
  TKeyWriter(HKEY root, const std::string& path) {
    RegCreateKeyExW(root, Utf8ToWide(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.put(), nullptr);
  }
  TKeyWriter& String(const std::string& name, const std::string& data, DWORD type = REG_SZ) {
    const std::wstring wideName = Utf8ToWide(name), wideData = Utf8ToWide(data);
    RegSetValueExW(key_.get(), name.empty() ? nullptr : wideName.c_str(), 0, type,
                   reinterpret_cast<const BYTE*>(wideData.c_str()),
                   static_cast<DWORD>((wideData.size() + 1) * sizeof(wchar_t)));
    return *this;
  }
  TKeyWriter& Dword(const std::string& name, DWORD value) {
    const std::wstring wideName = Utf8ToWide(name);
    RegSetValueExW(key_.get(), name.empty() ? nullptr : wideName.c_str(), 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&value), sizeof value);
    return *this;
  }
  bool valid() const { return key_.valid(); }

private:
  TRegKey key_;
};
