#include "inventory/win32/uTolerantRead.h"

#include "util/uErrors.h"
#include "util/win32/uRegViewAccess.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uSystemError.h"

namespace {

// The one place where the collectors swallow a registry read error: the value
// is skipped, and noted so that the user learns of it, in place of the error
// that used to end the collection and with it the scan.
template <typename T, typename Read>
std::optional<T> ReadOrSkip(Read read, const std::string& place, TCollector& collector, TUnitInfo& item) {
  try {
    return read();
  } catch (const ENbError& e) {
    NoteUnreadable(collector, item, place, e.what());
    return std::nullopt;
  }
}

}  // namespace

std::string RegPlaceName(TRegRoot root, const std::string& path, TRegView view) {
  std::string name = RegRootName(root);
  if (!path.empty() && path.front() != '\\') name += '\\';
  return name + path + std::string(RegViewSuffix(view));
}

void NoteUnreadable(TCollector& collector, TUnitInfo& item, const std::string& place, const std::string& message) {
  collector.AddSkipped({place, message});
  if (!item.ReadError.empty()) item.ReadError += "; ";
  item.ReadError += message + " in " + place;
}

std::optional<std::string> ReadStringOrSkip(HKEY key, const std::string& name, const std::string& place,
                                            TCollector& collector, TUnitInfo& item) {
  return ReadOrSkip<std::string>([&] { return ReadRegString(key, name); }, place, collector, item);
}

std::optional<std::uint32_t> ReadIntegerIfPresentOrSkip(HKEY key, const std::string& name, const std::string& place,
                                                        TCollector& collector, TUnitInfo& item) {
  return ReadOrSkip<std::optional<std::uint32_t>>([&] { return ReadRegIntegerIfPresent(key, name); }, place,
                                                  collector, item)
      .value_or(std::nullopt);
}

void NoteSkipped(TCollector& collector, const std::string& place, const std::string& message) {
  collector.AddSkipped({place, message});
}

TInventoryKey OpenInventoryKey(const TKeyOpener& open, const std::string& place, TCollector& collector,
                               TUnitInfo* item, bool listed) {
  TInventoryKey opened;
  LONG result = open(kRegFullAccess, opened.Key);
  if (result == ERROR_ACCESS_DENIED) result = open(KEY_READ, opened.Key);
  if (result == ERROR_SUCCESS || (result == ERROR_FILE_NOT_FOUND && !listed)) return opened;
  // The other place where the collectors go past what they cannot read: a key
  // that is there but does not open (access denied, a link that leads
  // nowhere it can follow) used to read as empty, and so as clean.
  opened.Key.reset();
  opened.Unreadable = true;
  const std::string message = "Failed to open the key: " + SystemErrorText(static_cast<DWORD>(result));
  if (item) {
    NoteUnreadable(collector, *item, place, message);
  } else {
    NoteSkipped(collector, place, message);
  }
  return opened;
}

TInventoryKey OpenKeyOrSkip(TRegRoot root, const std::string& path, TCollector& collector, TRegView view) {
  const REGSAM inView = RegViewAccess(view);
  return OpenInventoryKey(
      [&](REGSAM access, TRegKey& key) { return TryOpenRegKey(root, path, access | inView, key); },
      RegPlaceName(root, path, view), collector);
}

TInventoryKey OpenSubKeyOrSkip(HKEY parent, const std::string& name, const std::string& place, TCollector& collector,
                               TUnitInfo* item, TRegView view, bool listed) {
  const REGSAM inView = RegViewAccess(item ? item->View : view);
  return OpenInventoryKey(
      [&](REGSAM access, TRegKey& key) { return TryOpenRegSubKey(parent, name, access | inView, key); }, place,
      collector, item, listed);
}

std::vector<TViewKey> OpenKeyInViews(TRegRoot root, const std::string& path, TCollector& collector) {
  std::vector<TViewKey> opened;
  std::vector<TRegView> views;
  for (const TRegView view : SystemRegViews()) {
    TRegKey key = OpenKeyOrSkip(root, path, collector, view).Key;
    if (!key) continue;
    views.push_back(view);
    opened.push_back({view, std::move(key)});
  }
  const bool shared = opened.size() == 2 && IsSameRegKey(opened[0].Key.get(), opened[1].Key.get());
  const std::vector<TRegView> read = ViewsOfPlace(views, shared);
  if (read.size() == opened.size()) return opened;
  // One key both views share: read once, and removed later without a view flag.
  opened.resize(1);
  opened[0].View = read.front();
  return opened;
}

namespace {

std::vector<std::string> NamesOrSkip(TRegNames list, const std::string& place, TCollector& collector) {
  for (const std::string& failure : list.Failures) NoteSkipped(collector, place, failure);
  return std::move(list.Names);
}

}  // namespace

std::vector<std::string> ValueNamesOrSkip(HKEY key, const std::string& place, TCollector& collector) {
  return NamesOrSkip(ListRegValueNames(key), place, collector);
}

std::vector<std::string> SubKeyNamesOrSkip(HKEY key, const std::string& place, TCollector& collector) {
  return NamesOrSkip(ListRegSubKeyNames(key), place, collector);
}

std::vector<TRegTextValue> TextValuesOrSkip(HKEY key, const std::string& place, TCollector& collector) {
  TRegTextValues list = ListRegTextValues(key);
  for (const std::string& failure : list.Failures) NoteSkipped(collector, place, failure);
  return std::move(list.Values);
}
