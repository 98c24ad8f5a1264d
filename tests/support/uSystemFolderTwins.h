#pragma once
// One file name in both system folders of the Wine prefix, C:\windows\system32
// and C:\windows\syswow64, each copy made from a file of its own (or left out),
// removed again by the owner. Wine's 64-bit prefix has both folders and no
// redirector for a 64-bit process: the x86_64 tests reach both copies by their
// own paths and see which one the code under test opened.
#include <windows.h>

#include <string>

#include "util/uText.h"
#include "util/win32/uSystemDirs.h"
#include "util/win32/uWideText.h"

class TSystemFolderTwins {
public:
  // `tag` makes the name the test's own; an empty source leaves that folder without a copy.
  TSystemFolderTwins(const std::string& tag, const std::string& system32Source, const std::string& syswow64Source,
                     const std::string& extension = ".dll")
      : name_("nbtwin-" + tag + "-" + std::to_string(GetCurrentProcessId()) + extension) {
    ok_ = !windows_.empty() && Place(system32Source, InSystem32()) && Place(syswow64Source, InSysWow64());
  }
  ~TSystemFolderTwins() {
    for (const std::string& path : {InSystem32(), InSysWow64()}) DeleteFileW(Utf8ToWide(path).c_str());
  }
  TSystemFolderTwins(const TSystemFolderTwins&) = delete;
  TSystemFolderTwins& operator=(const TSystemFolderTwins&) = delete;

  bool ok() const { return ok_; }
  const std::string& Name() const { return name_; }
  // The name as a registration writes it, lower case as a hand-written one often is.
  std::string Registered() const { return LowerCaseAscii(windows_) + "\\system32\\" + name_; }
  std::string InSystem32() const { return windows_ + "\\system32\\" + name_; }
  std::string InSysWow64() const { return windows_ + "\\syswow64\\" + name_; }
  static bool Exists(const std::string& path) {
    return GetFileAttributesW(Utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

private:
  static bool Place(const std::string& source, const std::string& target) {
    return source.empty() || CopyFileW(Utf8ToWide(source).c_str(), Utf8ToWide(target).c_str(), FALSE);
  }

  std::string windows_ = ThisPathSystem().windowsDir;
  std::string name_;
  bool ok_ = false;
};
