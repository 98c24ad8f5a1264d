#pragma once
// What a process reaches by a path under C:\Windows of a 64-bit Windows, as
// the file system redirector decides it: a stand-in for the system in portable
// tests, written from Microsoft's description of the redirector and not from
// util/uViewPath, so a test can tell which real file a path opened whatever
// spelling the code under test chose. The subfolders the redirector leaves
// alone are left out: the tests that use this name none.
#include <algorithm>
#include <string>

#include "util/uText.h"

// The real file (lower case) a process of that bitness opens by the path;
// empty where it opens nothing (Sysnative, for a 64-bit process).
inline std::string FileReached(const std::string& path, bool process64) {
  const std::string lower = LowerCaseAscii(path);
  const std::string windows = "c:\\windows\\";
  if (lower.rfind(windows, 0) != 0) return lower;
  const std::size_t nameEnd = std::min(lower.find('\\', windows.size()), lower.size());
  const std::string folder = lower.substr(windows.size(), nameEnd - windows.size());
  const std::string rest = lower.substr(nameEnd);
  if (folder == "sysnative") return process64 ? std::string() : windows + "system32" + rest;
  if (folder == "system32" && !process64) return windows + "syswow64" + rest;
  return lower;
}
