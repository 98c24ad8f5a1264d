#pragma once
// The walk over the keys of an autostart place: in the machine's hive, in
// each registry view that has its own key, and in the current and every
// other loaded user's hive, as the place's row names them; and the readers
// the places share.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "inventory/uAutostartPlaces.h"
#include "inventory/uCollector.h"
#include "inventory/win32/uLoadedUsers.h"

// One key of a place, open.
struct TPlaceKey {
  const TAutostartPlace& Place;
  HKEY Key;
  TRegRoot Root;
  std::string Path;  // below the root, with a leading backslash, as items record it
  TRegView View;
  std::string Where;  // RegPlaceName of it: how problems name it
};

class TPlaceWalk {
public:
  // `users`: the other loaded users, asked once for the whole collection.
  TPlaceWalk(TCollector& collector, std::vector<TLoadedUser> users)
      : collector_(collector), users_(std::move(users)) {}

  TCollector& Collector() noexcept { return collector_; }
  const std::vector<TLoadedUser>& Users() const noexcept { return users_; }

  // Calls `read` for every key of the place: the machine's in each view,
  // then the current user's, then each other user's; the items `read`
  // appends get the place, and another user's his account.
  void ForEachKey(const TAutostartPlace& place, const std::function<void(const TPlaceKey& key)>& read);
  void ForEachKey(TPlaceId id, const std::function<void(const TPlaceKey& key)>& read) {
    ForEachKey(AutostartPlace(id), read);
  }

  // Appends an item of the place at key: kind Startup, the key's root, path
  // and view, the value it is, and the command line, which is also its file
  // until the scan resolves it.
  TUnitInfo& AddItem(const TPlaceKey& key, std::string name, std::string valueName, std::string command);

  // One item per value of the key that holds a command line (names and texts
  // read in one call per value); a value that is not text is an item marked
  // unread. `skipDefault` leaves the unnamed value out (a title).
  void ReadCommandValues(const TPlaceKey& key, bool skipDefault = false);

  // The command line a named value of the key holds; nothing when the value
  // is absent or empty. A value that is not text gives an empty command and
  // the registry's message in `error`, noted as skipped already: the caller's
  // item carries it.
  std::optional<std::string> ReadCommandValue(const TPlaceKey& key, const std::string& valueName, std::string& error);

  // The subkeys of the key, each opened in the key's view and handed to
  // `read` with its own path; one that does not open is noted.
  void ForEachSubKey(const TPlaceKey& key,
                     const std::function<void(const TPlaceKey& sub, const std::string& name)>& read);

private:
  void Walk(const TAutostartPlace& place, TRegRoot root, const std::string& prefix, const std::string& user,
            const std::function<void(const TPlaceKey& key)>& read);

  TCollector& collector_;
  std::vector<TLoadedUser> users_;
};
