#include "inventory/win32/uWinlogonPlaces.h"

#include "inventory/uValueList.h"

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
  std::string error;
  const std::optional<std::string> text = walk.ReadCommandValue(key, valueName, error);
  if (!text) return;
  if (!error.empty()) {
    walk.AddItem(key, valueName, valueName, "").ReadError = error;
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
      std::string error;
      const std::optional<std::string> dll = walk.ReadCommandValue(package, "DllName", error);
      if (!dll) return;
      walk.AddItem(package, name, "", *dll).ReadError = error;
    });
  });
}
