#include "inventory/win32/uRunPlaces.h"

#include "util/uText.h"

namespace {

constexpr char kDependKey[] = "Depend";

}  // namespace

void CollectRunPlaces(TPlaceWalk& walk) {
  for (const TPlaceId id : {TPlaceId::RunServices, TPlaceId::RunServicesOnce, TPlaceId::PoliciesRun})
    walk.ForEachKey(id, [&](const TPlaceKey& key) { walk.ReadCommandValues(key); });
  // RunOnceEx's own values are its title and flags; each numbered section
  // holds commands (its unnamed value is the section's title), and its
  // Depend key libraries loaded before them.
  walk.ForEachKey(TPlaceId::RunOnceEx, [&](const TPlaceKey& key) {
    walk.ForEachSubKey(key, [&](const TPlaceKey& section, const std::string&) {
      walk.ReadCommandValues(section, true);
      walk.ForEachSubKey(section, [&](const TPlaceKey& sub, const std::string& name) {
        if (EqualsIgnoringAsciiCase(name, kDependKey)) walk.ReadCommandValues(sub);
      });
    });
  });
}
