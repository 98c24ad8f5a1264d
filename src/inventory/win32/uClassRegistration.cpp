#include "inventory/win32/uClassRegistration.h"

#include "inventory/uUserHives.h"
#include "inventory/win32/uTolerantRead.h"
#include "util/win32/uRegistry.h"

bool ReadClassRegistration(HKEY classes, const std::string& id, TServerFallback fallback,
                           IFileFacts* serverFiles, TCollector& collector, TUnitInfo& item, bool listed) {
  const TClassRoot root = ClassRootOf(item);
  const std::string place = RegPlaceName(root.Root, root.Path + kClassesKey + "\\" + id, item.View);
  const TInventoryKey classKey = OpenSubKeyOrSkip(classes, id, place, collector, &item, item.View, listed);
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
    if (serverFiles) ApplyServerVersionStrings(*serverFiles, item.FileName, item);
  } else if (!server.Unreadable && fallback == TServerFallback::InstalledVersion) {
    const std::string installedPlace = place + "\\InstalledVersion";
    if (TRegKey installed =
            OpenSubKeyOrSkip(classKey.Key.get(), "InstalledVersion", installedPlace, collector, &item).Key) {
      item.FileName =
          ReadStringOrSkip(installed.get(), "Path", installedPlace, collector, item).value_or("");
      if (serverFiles) ApplyServerVersionStrings(*serverFiles, item.FileName, item);
    }
  }
  item.CLSID = id;
  return true;
}
