#include "inventory/win32/uClassRegistration.h"

#include "util/win32/uFileVersion.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uSystemDirs.h"

void ReadServerVersionStrings(const std::string& fileName, TUnitInfo& item) {
  // A registered path is often unexpanded (%SystemRoot%\...) or stale: only a
  // file that exists as written is asked for version information.
  if (!SystemFileExists(fileName)) return;
  TFileVersionStrings strings;
  if (!ReadFileVersionStrings(fileName, strings)) return;
  item.Company = std::move(strings.CompanyName);
  item.Description = std::move(strings.FileDescription);
}

bool ReadClassRegistration(HKEY classes, const std::string& id, TServerFallback fallback, TUnitInfo& item) {
  TRegKey classKey = OpenRegSubKey(classes, id.c_str());
  if (!classKey) return false;
  item.Name = ReadRegString(classKey.get(), "");

  if (TRegKey server = OpenRegSubKey(classKey.get(), "InprocServer32")) {
    // An InprocServer32 key decides even with an empty path: the install
    // record is the fallback for a missing key only.
    item.FileName = ReadRegString(server.get(), "");
    ReadServerVersionStrings(item.FileName, item);
  } else if (fallback == TServerFallback::InstalledVersion) {
    if (TRegKey installed = OpenRegSubKey(classKey.get(), "InstalledVersion")) {
      item.FileName = ReadRegString(installed.get(), "Path");
      ReadServerVersionStrings(item.FileName, item);
    }
  }
  item.CLSID = id;
  return true;
}
