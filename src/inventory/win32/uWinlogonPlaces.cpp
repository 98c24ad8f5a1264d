#include "inventory/win32/uWinlogonPlaces.h"

#include "inventory/uValueList.h"
#include "inventory/win32/uTolerantRead.h"
#include "util/win32/uRegistry.h"

namespace {

// The value a list place is read from: the part of its name after "Winlogon\".
std::string ValueOfPlace(const TAutostartPlace& place) {
  const std::string name = place.Name;
  return name.substr(name.find('\\') + 1);
}

// One item per entry of a list value; a value that is not text is one item
// marked unread; an absent or empty value gives none.
void ReadListValue(TPlaceWalk& walk, const TPlaceKey& key) {
  const std::string valueName = ValueOfPlace(key.Place);
  if (!RegValueExists(key.Key, valueName)) return;
  TUnitInfo probe;
  const std::optional<std::string> text = ReadStringOrSkip(key.Key, valueName, key.Where, walk.Collector(), probe);
  if (!text) {
    TUnitInfo& item = walk.AddItem(key, valueName, valueName, "");
    item.ReadError = probe.ReadError;
    return;
  }
  for (TListEntry& entry : SplitValueList(*text, key.Place.Separators))
    walk.AddItem(key, valueName, valueName, std::move(entry.Text));
}

}  // namespace

void CollectWinlogonPlaces(TPlaceWalk& walk) {
  for (const TPlaceId id :
       {TPlaceId::WinlogonShell, TPlaceId::WinlogonUserinit, TPlaceId::WinlogonTaskman, TPlaceId::WinlogonAppSetup})
    walk.ForEachKey(id, [&](const TPlaceKey& key) { ReadListValue(walk, key); });
  // Each notification package is a key naming its library.
  walk.ForEachKey(TPlaceId::WinlogonNotify, [&](const TPlaceKey& key) {
    walk.ForEachSubKey(key, [&](const TPlaceKey& package, const std::string& name) {
      TUnitInfo probe;
      const std::optional<std::string> dll =
          ReadStringOrSkip(package.Key, "DllName", package.Where, walk.Collector(), probe);
      if (dll && dll->empty()) return;
      TUnitInfo& item = walk.AddItem(package, name, "", dll.value_or(""));
      item.ReadError = probe.ReadError;
    });
  });
}
