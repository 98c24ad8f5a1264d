/*
 * Visits every key of an autostart place and turns its values into startup items: ForEachKey picks
 * the hives from the place's scope, and Walk opens each of the place's key paths in every registry
 * view, hands the open key to the caller's reader, then stamps the items that reader added with
 * the place and the user. The readers below run inside that callback and add their items to the
 * walk's one collector.
 */
#include "inventory/win32/uPlaceWalk.h"

#include "inventory/win32/uTolerantRead.h"
#include "util/uText.h"
#include "util/win32/uRegistry.h"

void TPlaceWalk::Walk(const TAutostartPlace& place, TRegRoot root, const std::string& prefix, const std::string& user,
                      const std::function<void(const TPlaceKey& key)>& read) {
  for (const char* keyPath : place.Keys) {
    // A null entry ends the place's list of key paths.
    if (!keyPath) break;
    const std::string path = prefix + "\\" + keyPath;
    for (const TViewKey& opened : OpenKeyInViews(root, path, collector_)) {
      // Items appended during `read` start at this index, and only they get the place and the
      // user: with 3 items before and 5 after, indices 3 and 4 are stamped.
      const int first = collector_.Count();
      read(TPlaceKey{place, opened.Key.get(), root, path, opened.View, RegPlaceName(root, path, opened.View)});
      for (int i = first; i < collector_.Count(); ++i) {
        TUnitInfo& item = collector_.Items(i);
        item.Place = place.Id;
        item.User = user;
      }
    }
  }
}

void TPlaceWalk::ForEachKey(const TAutostartPlace& place, const std::function<void(const TPlaceKey& key)>& read) {
  if (place.Scope & psMachine) Walk(place, kRegLocalMachine, "", "", read);
  if (!(place.Scope & psUsers)) return;
  Walk(place, kRegCurrentUser, "", "", read);
  // Another user's keys sit under his hive, so the prefix becomes "\<SID>" and the items' user his
  // account; the current user's items get none.
  for (const TLoadedUser& user : users_) Walk(place, kRegUsers, "\\" + user.Hive, user.Account, read);
}

TUnitInfo& TPlaceWalk::AddItem(const TPlaceKey& key, std::string name, std::string valueName, std::string command) {
  TUnitInfo& item = collector_.Add();
  item.Kind = ukStartup;
  item.Place = key.Place.Id;
  item.Name = std::move(name);
  item.RootKey = key.Root;
  item.RegKey = key.Path;
  item.View = key.View;
  item.ValueName = std::move(valueName);
  // Lower-cased in ASCII only: "C:\App.exe /q" gives "c:\app.exe /q".
  item.FileName = LowerCaseAscii(command);
  item.CommandLine = std::move(command);
  return item;
}

void TPlaceWalk::ReadCommandValues(const TPlaceKey& key, bool skipDefault) {
  for (TRegTextValue& value : TextValuesOrSkip(key.Key, key.Where, collector_)) {
    if (skipDefault && value.Name.empty()) continue;
    TUnitInfo& item = AddItem(key, value.Name, value.Name, std::move(value.Text));
    if (!value.Error.empty()) NoteUnreadable(collector_, item, key.Where, value.Error);
  }
}

std::optional<std::string> TPlaceWalk::ReadCommandValue(const TPlaceKey& key, const std::string& valueName,
                                                        std::string& error) {
  if (!RegValueExists(key.Key, valueName)) return std::nullopt;
  TUnitInfo probe;
  std::optional<std::string> command = ReadStringOrSkip(key.Key, valueName, key.Where, collector_, probe);
  error = probe.ReadError;
  // A value that is there but not text returns an empty command, not nothing, so the caller still
  // makes an item carrying the error.
  if (!command) return std::string();
  if (command->empty()) return std::nullopt;
  return command;
}

void TPlaceWalk::ForEachSubKey(const TPlaceKey& key,
                               const std::function<void(const TPlaceKey& sub, const std::string& name)>& read) {
  for (const std::string& name : SubKeyNamesOrSkip(key.Key, key.Where, collector_)) {
    const std::string path = key.Path + "\\" + name;
    const std::string where = RegPlaceName(key.Root, path, key.View);
    const TRegKey sub = OpenSubKeyOrSkip(key.Key, name, where, collector_, nullptr, key.View, true).Key;
    if (!sub) continue;
    read(TPlaceKey{key.Place, sub.get(), key.Root, path, key.View, where}, name);
  }
}
