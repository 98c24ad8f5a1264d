#pragma once
// The places of the system where software starts itself, one row each: the
// name outputs show, where the place lies in the registry, and how one of its
// items is removed. The collectors read the keys named here, the removal
// acts by the row's method, the outputs print the row's name.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "inventory/uCollector.h"
#include "inventory/uPlaceId.h"

// How an item of a place is removed.
enum class TPlaceRemoval : std::uint8_t {
  Value,      // its value (ValueName) is deleted
  ListEntry,  // its entry (CommandLine) is taken out of the list value ValueName, the rest kept
  Key,        // its key (RegKey) is deleted with its subtree
  File,       // its file (EntryFile) is deleted
  Task,       // its task's file (EntryFile) and the task's keys of the scheduler's cache are deleted
  Kind,       // as any item of its kind (the class and service collectors' items)
};

// Which hives hold the place.
enum TPlaceScope : std::uint8_t { psMachine = 1, psUsers = 2 };

struct TAutostartPlace {
  TPlaceId Id;
  const char* Name;  // as the outputs show it
  // The keys below the hive's root (no leading backslash) that hold the
  // place, read alike; none for the class and service collectors' places and
  // for the places that are folders.
  const char* Keys[3];
  std::uint8_t Scope;  // TPlaceScope bits
  TPlaceRemoval Removal;
  // For a list value: the characters that separate its entries, and the
  // value Windows has when nothing was added to it (empty: none, the value
  // is deleted when its last entry goes). "%SystemDir%" stands for the
  // system folder.
  const char* Separators = "";
  const char* MachineDefault = "";
};

std::span<const TAutostartPlace> AutostartPlaces();
const TAutostartPlace& AutostartPlace(TPlaceId id);
// The name outputs show for an item's place; empty for None.
std::string_view PlaceName(TPlaceId id);
// The place of such a name; nothing for any other text.
std::optional<TPlaceId> PlaceOfName(std::string_view name);

// The value a list place has by default on this machine (its MachineDefault
// with the system folder put in); empty when it has none or the item is not
// the machine's (a user's Shell, say, which is simply deleted).
std::string ListDefault(const TAutostartPlace& place, TRegRoot root, std::string_view systemDir);
