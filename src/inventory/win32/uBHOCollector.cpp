#include "inventory/win32/uBHOCollector.h"

#include "inventory/win32/uClassRegistration.h"
#include "inventory/win32/uSystemFileFacts.h"
#include "inventory/win32/uTolerantRead.h"
#include "util/win32/uRegViewAccess.h"
#include "util/win32/uRegistry.h"

namespace {

constexpr char kBHOListKey[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";

// NoExplorer = 1 in a registration keeps the object out of the shell; any
// other number, or none, means the shell loads it too. So does a NoExplorer
// that cannot be read as a number: the shell's own reading is not known.
bool LoadedByExplorer(HKEY registration, const std::string& place, TCollector& collector, TUnitInfo& item) {
  if (registration == nullptr) return true;
  return ReadIntegerIfPresentOrSkip(registration, "NoExplorer", place, collector, item).value_or(0) != 1;
}

// True when the class key opened. The item's view decides where both keys are read.
// `listed`: the id came from listing `registrations` (a collection).
bool ReadBHO(HKEY registrations, HKEY classes, const std::string& id, IFileFacts& serverFiles,
             TCollector& collector, TUnitInfo& item, bool listed) {
  item.Name.clear();
  item.FileName.clear();
  item.CLSID.clear();
  item.Company.clear();
  item.Description.clear();
  item.ReadError.clear();
  {
    const std::string place = RegPlaceName(kRegLocalMachine, std::string(kBHOListKey) + "\\" + id, item.View);
    TRegKey registration = OpenSubKeyOrSkip(registrations, id, place, collector, &item, item.View, listed).Key;
    item.LoadedByExplorer = LoadedByExplorer(registration.get(), place, collector, item);
  }
  const bool opened = ReadClassRegistration(classes, id, TServerFallback::None, &serverFiles, collector, item);
  // A registration whose own key could not be read still names its class id.
  if (!item.ReadError.empty() && item.CLSID.empty()) item.CLSID = id;
  return opened;
}

}  // namespace

bool TBHOCollection::GetCLSIDList(std::vector<std::string>& list, TRegView view) {
  list.clear();
  const TRegKey key = OpenKeyOrSkip(kRegLocalMachine, kBHOListKey, *this, view).Key;
  if (!key) return false;
  list = SubKeyNamesOrSkip(key.get(), RegPlaceName(kRegLocalMachine, kBHOListKey, view), *this);
  return true;
}

bool TBHOCollection::ReadItem(const std::string& id, TUnitInfo& item) {
  const REGSAM inView = RegViewAccess(item.View);
  TRegKey registrations = OpenRegKey(kRegLocalMachine, kBHOListKey, kRegFullAccess | inView);
  TRegKey classes = OpenRegKey(kRegClassesRoot, kClassesKey, kRegFullAccess | inView);
  TSystemFileFacts system;
  return ReadBHO(registrations.get(), classes.get(), id, system, *this, item, false);
}

void TBHOCollection::Collect() {
  Clear();
  TSystemFileFacts system;
  TFileFactsCache own(system);
  IFileFacts& serverFiles = shared_ ? *shared_ : own;
  // Each view's list resolves its classes in the same view: a 32-bit helper
  // object is a 32-bit class. A list key there but not opening is noted, not
  // read as empty.
  for (const TViewKey& registrations : OpenKeyInViews(kRegLocalMachine, kBHOListKey, *this)) {
    // The class root is opened once for the view's whole walk.
    const TRegKey classes = OpenKeyOrSkip(kRegClassesRoot, kClassesKey, *this, registrations.View).Key;
    const std::string listPlace = RegPlaceName(kRegLocalMachine, kBHOListKey, registrations.View);
    for (const std::string& id : SubKeyNamesOrSkip(registrations.Key.get(), listPlace, *this)) {
      TPendingItem pending(*this);
      pending.Item().View = registrations.View;
      // Kept whether or not the class opened, and also when a value could not be read.
      ReadBHO(registrations.Key.get(), classes.get(), id, serverFiles, *this, pending.Item(), true);
      pending.Item().Kind = ukBHO;
      pending.Item().Place = TPlaceId::BrowserHelper;
      pending.Keep();
    }
  }
}

TBHOCollection& BHOCollection() {
  static TBHOCollection collection;
  return collection;
}
