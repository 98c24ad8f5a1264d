#include "inventory/win32/uActiveXCollector.h"

#include "inventory/win32/uClassRegistration.h"
#include "inventory/win32/uTolerantRead.h"
#include "util/win32/uRegistry.h"

namespace {

bool ReadActiveX(HKEY classes, const std::string& id, TServerVersionCache& versions, TCollector& collector,
                 TUnitInfo& item) {
  item.Name.clear();
  item.FileName.clear();
  item.CLSID.clear();
  item.Company.clear();
  item.Description.clear();
  item.LoadedByExplorer = false;
  item.ReadError.clear();
  return ReadClassRegistration(classes, id, TServerFallback::InstalledVersion, versions, collector, item);
}

}  // namespace

bool TActiveXCollector::GetCLSIDList(std::vector<std::string>& list) {
  list.clear();
  const TRegKey classes = OpenKeyOrSkip(kRegClassesRoot, kClassesKey, *this).Key;
  if (!classes) return false;
  list = SubKeyNamesOrSkip(classes.get(), RegPlaceName(kRegClassesRoot, kClassesKey), *this);
  return true;
}

bool TActiveXCollector::ReadItem(const std::string& id, TUnitInfo& item) {
  TRegKey classes = OpenRegKey(kRegClassesRoot, kClassesKey);
  TServerVersionCache versions;
  return ReadActiveX(classes.get(), id, versions, *this, item);
}

void TActiveXCollector::Collect() {
  Clear();
  // Thousands of classes: the class root is opened once and every class key
  // relative to it, and the names come from that same handle.
  const TRegKey classes = OpenKeyOrSkip(kRegClassesRoot, kClassesKey, *this).Key;
  if (!classes) return;
  TServerVersionCache versions;
  for (const std::string& id : SubKeyNamesOrSkip(classes.get(), RegPlaceName(kRegClassesRoot, kClassesKey), *this)) {
    TPendingItem pending(*this);
    pending.Item().Kind = ukActiveX;
    // Kept whether or not the class opened, and also when a value could not be read.
    ReadActiveX(classes.get(), id, versions, *this, pending.Item());
    pending.Keep();
  }
}

TActiveXCollector& ActiveXCollector() {
  static TActiveXCollector collection;
  return collection;
}
