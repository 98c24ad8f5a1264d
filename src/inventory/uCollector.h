#pragma once
// The inventoried item record and the base of every collector: an owned,
// ordered list of records that a concrete collector refills from the system.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "inventory/uPlaceId.h"
#include "inventory/uSkippedPlace.h"
#include "util/uRegRoots.h"
#include "util/uRegView.h"

struct TVirusItem;

enum TUnitStatus : std::uint8_t { usUnknown = 0, usThreat = 1, usSecure = 2, usSuspicious = 3 };
enum TUnitKind : std::uint8_t { ukBHO = 0, ukStartup = 1, ukActiveX = 2, ukService = 3 };

// Display texts, indexed by the enumeration value; nothing else spells these words.
extern const char* const UnitStatusNames[4];
extern const char* const UnitKindNames[4];

struct TUnitInfo {
  std::string Name;
  std::string CLSID;
  std::string FileName;
  std::string Version;
  std::string Company;
  std::string Description;
  TUnitStatus Status = usUnknown;
  const TVirusItem* Signature = nullptr;  // not owned; null when no signature decided
  TUnitKind Kind = ukBHO;
  TRegRoot RootKey = 0;
  std::string RegKey;
  // The registry view RootKey\RegKey was read in, and every key of the item
  // is opened in for a removal (see util/uRegView.h).
  TRegView View = TRegView::Default;
  // The account whose hive holds the item when that is another user's than
  // the one this program runs as ("DOMAIN\\name", or the hive's SID); empty for
  // the current user's places and the machine's.
  std::string User;
  bool LoadedByExplorer = false;
  // The place of the system the item was read at (inventory/uAutostartPlaces.h).
  TPlaceId Place = TPlaceId::None;
  // The value of RootKey\RegKey that the item is; empty where the item is
  // the whole key (a notification or handler key) or a whole class or service.
  std::string ValueName;
  // The command line as the place holds it, for display (for a list value,
  // the item's own entry); FileName is the file it starts.
  std::string CommandLine;
  // The file that is the item, where it is one (a Startup folder's shortcut
  // or program): a removal quarantines and deletes it, never what it points to.
  std::string EntryFile;
  // What its place says of the item besides its command (a task's author and
  // triggers), for the description; empty: nothing.
  std::string Details;
  // What was noticed of the item besides its verdict ("hidden from the
  // system's task list"); empty: nothing. An item of no record with a flag is
  // Suspicious.
  std::string Flags;
  // Empty while the item is in force; else why Windows does not start it
  // ("disabled by the user").
  std::string Disabled;
  // Empty for an item read whole. Otherwise what could not be read of it (the
  // registry's message naming the value, then the key): the item holds only
  // what could be read, is listed as Suspicious (or Threat when its class id
  // is a known threat) with this text as its comment, and is never removed:
  // a removal built from half-read fields could hit something else.
  std::string ReadError;
};

// Whether two items were read at one place: the same root, key, registry view
// and user. Two values of one name and command line in the two views, or in
// two users' keys, are two items.
inline bool SamePlace(const TUnitInfo& a, const TUnitInfo& b) {
  return a.RootKey == b.RootKey && a.RegKey == b.RegKey && a.View == b.View && a.User == b.User;
}

class TCollector {
public:
  TCollector() = default;
  virtual ~TCollector() = default;
  TCollector(const TCollector&) = delete;
  TCollector& operator=(const TCollector&) = delete;

  // Empties the list and refills it from the system.
  virtual void Collect() = 0;
  // Disposes every record; references handed out before become invalid.
  void Clear();
  std::int32_t Count() const noexcept { return static_cast<std::int32_t>(items_.size()); }
  // The record at a 0-based index, to read or write in place. Raises
  // "List index out of bounds (%d)" for an index outside 0 .. Count-1.
  TUnitInfo& Items(std::int32_t index);
  // Appends a new record with every field empty or zero and returns it.
  TUnitInfo& Add();
  // Appends a copy of a record.
  TUnitInfo& Add(const TUnitInfo& item);
  // Removes the record at an index (same bounds error as Items).
  void Delete(std::int32_t index);

  // Every record a list takes gets an identity no other record of the
  // process's life has had: a window that shows a record finds it again by
  // this after the list changed under it, where a position or an address (a
  // new record may take a freed one's) could name another record.
  std::uint64_t IdOf(std::int32_t index) const;
  // The index of the record with that identity; -1 when it is gone.
  std::int32_t IndexOfId(std::uint64_t id) const noexcept;

  // The places the last Collect could not read and went past; Clear empties it.
  const TSkippedPlaces& Skipped() const noexcept { return skipped_; }
  void AddSkipped(TSkippedPlace place) { skipped_.push_back(std::move(place)); }

private:
  struct TEntry {
    std::unique_ptr<TUnitInfo> item;
    std::uint64_t id;
  };
  TEntry NewEntry(std::unique_ptr<TUnitInfo> item);
  const TEntry& EntryAt(std::int32_t index) const;

  TSkippedPlaces skipped_;
  // One heap object per record: references stay valid while the list grows.
  std::vector<TEntry> items_;
};
