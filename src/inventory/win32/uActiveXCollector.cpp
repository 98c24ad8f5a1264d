#include "inventory/win32/uActiveXCollector.h"

#include "inventory/win32/uClassRegistration.h"
#include "inventory/win32/uSystemFileFacts.h"
#include "inventory/win32/uTolerantRead.h"
#include "util/win32/uRegistry.h"

namespace {

bool ReadActiveX(HKEY classes, const std::string& id, IFileFacts* serverFiles, TCollector& collector,
                 TUnitInfo& item) {
  item.Name.clear();
  item.FileName.clear();
  item.CLSID.clear();
  item.Company.clear();
  item.Description.clear();
  item.LoadedByExplorer = false;
  item.ReadError.clear();
  return ReadClassRegistration(classes, id, TServerFallback::InstalledVersion, serverFiles, collector, item);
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
  TSystemFileFacts system;
  return ReadActiveX(classes.get(), id, &system, *this, item);
}

void TActiveXCollector::Collect() {
  Clear();
  // Thousands of classes: the class root is opened once and every class key
  // relative to it, and the names come from that same handle.
  const TRegKey classes = OpenKeyOrSkip(kRegClassesRoot, kClassesKey, *this).Key;
  if (!classes) return;
  // Hundreds of classes share a few server files: each is read once per
  // collection, or not at all here when a scan reads those it lists.
  TSystemFileFacts system;
  TFileFactsCache own(system);
  IFileFacts* const serverFiles = shared_ ? nullptr : &own;
  for (const std::string& id : SubKeyNamesOrSkip(classes.get(), RegPlaceName(kRegClassesRoot, kClassesKey), *this)) {
    TPendingItem pending(*this);
    pending.Item().Kind = ukActiveX;
    // Kept whether or not the class opened, and also when a value could not be read.
    ReadActiveX(classes.get(), id, serverFiles, *this, pending.Item());
    pending.Keep();
  }
}

TActiveXCollector& ActiveXCollector() {
  static TActiveXCollector collection;
  return collection;
}
