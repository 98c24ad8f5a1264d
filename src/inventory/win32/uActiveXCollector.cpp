#include "inventory/win32/uActiveXCollector.h"

#include "inventory/win32/uClassRegistration.h"
#include "inventory/win32/uSystemFileFacts.h"
#include "inventory/win32/uTolerantRead.h"
#include "util/win32/uRegViewAccess.h"
#include "util/win32/uRegistry.h"

namespace {

// `listed`: the id came from listing `classes` (a collection), not from a caller.
bool ReadActiveX(HKEY classes, const std::string& id, IFileFacts* serverFiles, TCollector& collector,
                 TUnitInfo& item, bool listed) {
  item.Name.clear();
  item.FileName.clear();
  item.CLSID.clear();
  item.Company.clear();
  item.Description.clear();
  item.LoadedByExplorer = false;
  item.ReadError.clear();
  return ReadClassRegistration(classes, id, TServerFallback::InstalledVersion, serverFiles, collector, item, listed);
}

}  // namespace

bool TActiveXCollector::GetCLSIDList(std::vector<std::string>& list, TRegView view) {
  list.clear();
  const TRegKey classes = OpenKeyOrSkip(kRegClassesRoot, kClassesKey, *this, view).Key;
  if (!classes) return false;
  list = SubKeyNamesOrSkip(classes.get(), RegPlaceName(kRegClassesRoot, kClassesKey, view), *this);
  return true;
}

bool TActiveXCollector::ReadItem(const std::string& id, TUnitInfo& item) {
  TRegKey classes = OpenRegKey(kRegClassesRoot, kClassesKey, kRegFullAccess | RegViewAccess(item.View));
  TSystemFileFacts system;
  return ReadActiveX(classes.get(), id, &system, *this, item, false);
}

void TActiveXCollector::Collect() {
  Clear();
  // Hundreds of classes share a few server files: each is read once per
  // collection, or not at all here when a scan reads those it lists.
  TSystemFileFacts system;
  TFileFactsCache own(system);
  IFileFacts* const serverFiles = shared_ ? nullptr : &own;
  // Thousands of classes in each view: the view's class root is opened once
  // and every class key relative to it, and the names come from that same handle.
  for (const TViewKey& classes : OpenKeyInViews(kRegClassesRoot, kClassesKey, *this)) {
    const std::string place = RegPlaceName(kRegClassesRoot, kClassesKey, classes.View);
    for (const std::string& id : SubKeyNamesOrSkip(classes.Key.get(), place, *this)) {
      TPendingItem pending(*this);
      pending.Item().Kind = ukActiveX;
      pending.Item().View = classes.View;
      // Kept whether or not the class opened, and also when a value could not be read.
      ReadActiveX(classes.Key.get(), id, serverFiles, *this, pending.Item(), true);
      pending.Keep();
    }
  }
}

TActiveXCollector& ActiveXCollector() {
  static TActiveXCollector collection;
  return collection;
}
