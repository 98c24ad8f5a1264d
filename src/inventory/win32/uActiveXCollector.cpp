#include "inventory/win32/uActiveXCollector.h"

#include "inventory/uUserHives.h"
#include "inventory/win32/uClassRegistration.h"
#include "inventory/win32/uLoadedUsers.h"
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
  const TClassRoot root = ClassRootOf(item);
  TRegKey classes = OpenRegKey(root.Root, root.Path + kClassesKey, kRegFullAccess | RegViewAccess(item.View));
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
  ReadClassRoot({kRegClassesRoot, ""}, "", serverFiles);
  // Another loaded user's own classes load in that user's programs as the
  // current user's do (HKEY_CLASSES_ROOT holds only the current user's).
  for (const TLoadedUser& user : OtherLoadedUsers(*this))
    ReadClassRoot({kRegUsers, "\\" + ClassesHiveOf(user.Hive)}, user.Account, serverFiles);
}

void TActiveXCollector::ReadClassRoot(const TClassRoot& root, const std::string& user, IFileFacts* serverFiles) {
  for (const TViewKey& classes : OpenKeyInViews(root.Root, root.Path + kClassesKey, *this)) {
    const std::string place = RegPlaceName(root.Root, root.Path + kClassesKey, classes.View);
    for (const std::string& id : SubKeyNamesOrSkip(classes.Key.get(), place, *this)) {
      TPendingItem pending(*this);
      TUnitInfo& item = pending.Item();
      item.Kind = ukActiveX;
      item.Place = TPlaceId::ClassRegistration;
      item.View = classes.View;
      if (root.Root == kRegUsers) {
        item.RootKey = root.Root;
        item.RegKey = root.Path;
      }
      item.User = user;
      // Kept whether or not the class opened, and also when a value could not be read.
      ReadActiveX(classes.Key.get(), id, serverFiles, *this, item, true);
      pending.Keep();
    }
  }
}

TActiveXCollector& ActiveXCollector() {
  static TActiveXCollector collection;
  return collection;
}
