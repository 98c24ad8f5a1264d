#pragma once
// Registry reads for the collectors that let one odd value be skipped instead
// of ending the whole walk: a program that can write one value of a strange
// type under a Run key must not be able to hide everything else.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "inventory/uCollector.h"
#include "util/uRegView.h"
#include "util/win32/uHandles.h"
#include "util/win32/uRegistry.h"

// "HKEY_LOCAL_MACHINE\Software\..." for a root and a key path as stored (a
// leading backslash is dropped), with the view's suffix (" (32-bit)") where it
// is not the native one: how a skipped place is named to the user.
std::string RegPlaceName(TRegRoot root, const std::string& path, TRegView view = TRegView::Default);

// Notes that something at place could not be read: in the collector's list of
// skipped places, and on the item, whose ReadError then says what and where.
void NoteUnreadable(TCollector& collector, TUnitInfo& item, const std::string& place, const std::string& message);

// Notes a place that could not be read where no item can carry it (a key of
// which nothing is known, an entry whose name could not be had).
void NoteSkipped(TCollector& collector, const std::string& place, const std::string& message);

// A key of the inspected system, opened for the inventory. Absent (both empty)
// when the key is not there; Unreadable when it is there but could not be
// opened, which has been noted: that key must not be read as empty, and
// nothing may stand in for it (a fallback meant for a missing key).
struct TInventoryKey {
  TRegKey Key;
  bool Unreadable = false;
};

// How a key is opened: the registry's result for an access mask (as
// TryOpenRegKey gives it).
using TKeyOpener = std::function<LONG(REGSAM access, TRegKey& key)>;

// Opens a key through `open`, with full access first and, where that is
// denied, with the rights to read it (all the inventory needs: a user without
// administrative rights may not have full access to the machine's keys, and
// those keys must still be read). A key that still does not open for another
// reason than being absent is noted at `place`, on `item` when one is given.
// A `listed` key, one its parent has just listed by name, is never absent: a
// link that leads nowhere, or a key gone since the listing, is noted as well.
TInventoryKey OpenInventoryKey(const TKeyOpener& open, const std::string& place, TCollector& collector,
                               TUnitInfo* item = nullptr, bool listed = false);
// The same for root\path in a view (noted as RegPlaceName(root, path, view))
// and for a subkey of a key already open (noted at `place`). A subkey opens in
// the view of `item` when one is given, else in `view`: every open below a
// key opened in a view must name that view again.
TInventoryKey OpenKeyOrSkip(TRegRoot root, const std::string& path, TCollector& collector,
                            TRegView view = TRegView::Default);
TInventoryKey OpenSubKeyOrSkip(HKEY parent, const std::string& name, const std::string& place, TCollector& collector,
                               TUnitInfo* item = nullptr, TRegView view = TRegView::Default, bool listed = false);

// A place of the inspected system opened in every view the system has: one
// key per view, in RegViewsToRead order, each with the view it was opened in;
// a key the views share once, as TRegView::Default (ViewsOfPlace). A view
// where the key is absent gives none; one where it is there but does not open
// gives none and is noted.
struct TViewKey {
  TRegView View;
  TRegKey Key;
};
std::vector<TViewKey> OpenKeyInViews(TRegRoot root, const std::string& path, TCollector& collector);

// The names of a key's values or subkeys. An entry whose name cannot be had
// is noted at `place` with its position and the registry's message, and the
// walk goes on with the next: no entry is left out unsaid.
std::vector<std::string> ValueNamesOrSkip(HKEY key, const std::string& place, TCollector& collector);
std::vector<std::string> SubKeyNamesOrSkip(HKEY key, const std::string& place, TCollector& collector);

// Every value of a key with its text (ListRegTextValues: name, type and data
// in one call per value). A value whose name cannot be had is noted at `place`
// as ValueNamesOrSkip notes it; a value that could not be read as text comes
// with its Error, for the caller to note on the item it makes of it
// (NoteUnreadable).
std::vector<TRegTextValue> TextValuesOrSkip(HKEY key, const std::string& place, TCollector& collector);

// ReadRegString and ReadRegIntegerIfPresent, except that the registry's error
// (a value of another type, data that cannot be got) is noted as above and the
// read gives nothing. The caller goes on with the item's other values. An
// absent number gives nothing too, and is not noted.
std::optional<std::string> ReadStringOrSkip(HKEY key, const std::string& name, const std::string& place,
                                            TCollector& collector, TUnitInfo& item);
std::optional<std::uint32_t> ReadIntegerIfPresentOrSkip(HKEY key, const std::string& name, const std::string& place,
                                                        TCollector& collector, TUnitInfo& item);
