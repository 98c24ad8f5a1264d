#include "inventory/win32/uClassRegistration.h"

#include "inventory/win32/uTolerantRead.h"
#include "util/win32/uRegistry.h"

bool ReadClassRegistration(HKEY classes, const std::string& id, TServerFallback fallback,
                           IFileFacts* serverFiles, TCollector& collector, TUnitInfo& item) {
  TRegKey classKey = OpenRegSubKey(classes, id.c_str());
  if (!classKey) return false;
  const std::string place = RegPlaceName(kRegClassesRoot, std::string(kClassesKey) + "\\" + id);
  item.Name = ReadStringOrSkip(classKey.get(), "", place, collector, item).value_or("");

  if (TRegKey server = OpenRegSubKey(classKey.get(), "InprocServer32")) {
    // An InprocServer32 key decides even with an empty path: the install
    // record is the fallback for a missing key only.
    item.FileName =
        ReadStringOrSkip(server.get(), "", place + "\\InprocServer32", collector, item).value_or("");
    if (serverFiles) ApplyServerVersionStrings(*serverFiles, item.FileName, item);
  } else if (fallback == TServerFallback::InstalledVersion) {
    if (TRegKey installed = OpenRegSubKey(classKey.get(), "InstalledVersion")) {
      item.FileName =
          ReadStringOrSkip(installed.get(), "Path", place + "\\InstalledVersion", collector, item).value_or("");
      if (serverFiles) ApplyServerVersionStrings(*serverFiles, item.FileName, item);
    }
  }
  item.CLSID = id;
  return true;
}
