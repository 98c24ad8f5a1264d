#include "inventory/win32/uBHOCollector.h"

#include "inventory/win32/uClassRegistration.h"
#include "util/win32/uRegistry.h"

namespace {

constexpr char kBHOListKey[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";

// NoExplorer = 1 in a registration keeps the object out of the shell; any
// other number, or none, means the shell loads it too.
bool LoadedByExplorer(HKEY registration) {
  if (registration == nullptr || !RegValueExists(registration, "NoExplorer")) return true;
  return ReadRegInteger(registration, "NoExplorer") != 1;
}

// True when the class key opened.
bool ReadBHO(HKEY registrations, HKEY classes, const std::string& id, TServerVersionCache& versions,
             TUnitInfo& item) {
  item.Name.clear();
  item.FileName.clear();
  item.CLSID.clear();
  item.Company.clear();
  item.Description.clear();
  {
    TRegKey registration = OpenRegSubKey(registrations, id.c_str());
    item.LoadedByExplorer = LoadedByExplorer(registration.get());
  }
  return ReadClassRegistration(classes, id, TServerFallback::None, versions, item);
}

}  // namespace

bool TBHOCollection::GetCLSIDList(std::vector<std::string>& list) {
  list.clear();
  TRegKey key = OpenRegKey(kRegLocalMachine, kBHOListKey);
  if (!key) return false;
  list = RegSubKeyNames(key.get());
  return true;
}

bool TBHOCollection::ReadItem(const std::string& id, TUnitInfo& item) {
  TRegKey registrations = OpenRegKey(kRegLocalMachine, kBHOListKey);
  TRegKey classes = OpenRegKey(kRegClassesRoot, kClassesKey);
  TServerVersionCache versions;
  return ReadBHO(registrations.get(), classes.get(), id, versions, item);
}

void TBHOCollection::Collect() {
  Clear();
  // The list key and the class root are opened once for the whole walk.
  TRegKey registrations = OpenRegKey(kRegLocalMachine, kBHOListKey);
  if (!registrations) return;
  TRegKey classes = OpenRegKey(kRegClassesRoot, kClassesKey);
  TServerVersionCache versions;
  for (const std::string& id : RegSubKeyNames(registrations.get())) {
    TPendingItem pending(*this);
    ReadBHO(registrations.get(), classes.get(), id, versions, pending.Item());  // kept whether or not the class opened
    pending.Item().Kind = ukBHO;
    pending.Keep();
  }
}

TBHOCollection& BHOCollection() {
  static TBHOCollection collection;
  return collection;
}
