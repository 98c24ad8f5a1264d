/*
 * Turns the AppInit_DLLs list of each AppInitDlls key into one item per library, disabled while
 * LoadAppInit_DLLs is unset or 0, and every AppCertDlls value into an item of its own.
 */
#include "inventory/win32/uDllListPlaces.h"

#include "inventory/uValueList.h"
#include "inventory/win32/uTolerantRead.h"

namespace {

constexpr char kAppInitValue[] = "AppInit_DLLs";
constexpr char kLoadAppInitValue[] = "LoadAppInit_DLLs";
constexpr char kNotLoaded[] = "not loaded: LoadAppInit_DLLs is 0";

}  // namespace

void CollectDllListPlaces(TPlaceWalk& walk) {
  walk.ForEachKey(TPlaceId::AppInitDlls, [&](const TPlaceKey& key) {
    std::string error;
    const std::optional<std::string> list = walk.ReadCommandValue(key, kAppInitValue, error);
    if (!list) return;
    // A value that is not text gives an empty list, so a single item keeps its error rather than
    // splitting nothing.
    if (!error.empty()) {
      walk.AddItem(key, kAppInitValue, kAppInitValue, "").ReadError = error;
      return;
    }
    const std::vector<TListEntry> dlls = SplitValueList(*list, key.Place.Separators);
    // An empty split adds no item and skips reading the switch.
    if (dlls.empty()) return;
    // Unset or of another type, the switch reads as off, as Windows reads it.
    TUnitInfo flag;
    const bool loaded = ReadIntegerIfPresentOrSkip(key.Key, kLoadAppInitValue, key.Where, walk.Collector(), flag)
                            .value_or(0) != 0;
    for (const TListEntry& dll : dlls) {
      TUnitInfo& item = walk.AddItem(key, kAppInitValue, kAppInitValue, dll.Text);
      if (!loaded) item.Disabled = kNotLoaded;
    }
  });
  walk.ForEachKey(TPlaceId::AppCertDlls, [&](const TPlaceKey& key) { walk.ReadCommandValues(key); });
}
