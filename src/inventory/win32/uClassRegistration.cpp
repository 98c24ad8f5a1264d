#include "inventory/win32/uClassRegistration.h"

#include "inventory/win32/uTolerantRead.h"
#include "util/win32/uFileVersion.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uSystemDirs.h"

void TServerVersionCache::Apply(const std::string& fileName, TUnitInfo& item) {
  auto [entry, added] = files_.try_emplace(fileName);
  TStrings& strings = entry->second;
  if (added) {
    // A registered path is often unexpanded (%SystemRoot%\...) or stale: only
    // a file that exists as written is asked for version information.
    TFileVersionStrings read;
    strings.found = SystemFileExists(fileName) && ReadFileVersionStrings(fileName, read);
    strings.company = std::move(read.CompanyName);
    strings.description = std::move(read.FileDescription);
  }
  if (!strings.found) return;
  item.Company = strings.company;
  item.Description = strings.description;
}

bool ReadClassRegistration(HKEY classes, const std::string& id, TServerFallback fallback,
                           TServerVersionCache& versions, TCollector& collector, TUnitInfo& item) {
  const std::string place = RegPlaceName(kRegClassesRoot, std::string(kClassesKey) + "\\" + id);
  const TInventoryKey classKey = OpenSubKeyOrSkip(classes, id, place, collector, &item);
  if (classKey.Unreadable) item.CLSID = id;  // still named, and marked as not read
  if (!classKey.Key) return false;
  item.Name = ReadStringOrSkip(classKey.Key.get(), "", place, collector, item).value_or("");

  const std::string serverPlace = place + "\\InprocServer32";
  const TInventoryKey server = OpenSubKeyOrSkip(classKey.Key.get(), "InprocServer32", serverPlace, collector, &item);
  if (server.Key) {
    // An InprocServer32 key decides even with an empty path: the install
    // record is the fallback for a missing key only (not for one that is
    // there but does not open, which could otherwise hide the real server).
    item.FileName = ReadStringOrSkip(server.Key.get(), "", serverPlace, collector, item).value_or("");
    versions.Apply(item.FileName, item);
  } else if (!server.Unreadable && fallback == TServerFallback::InstalledVersion) {
    const std::string installedPlace = place + "\\InstalledVersion";
    if (TRegKey installed =
            OpenSubKeyOrSkip(classKey.Key.get(), "InstalledVersion", installedPlace, collector, &item).Key) {
      item.FileName =
          ReadStringOrSkip(installed.get(), "Path", installedPlace, collector, item).value_or("");
      versions.Apply(item.FileName, item);
    }
  }
  item.CLSID = id;
  return true;
}
