/*
 * Makes one startup item per Active Setup component whose StubPath is set, visiting every Active
 * Setup key through the place walk and each component subkey below it; the item is named by the
 * component's readable default value, else by its subkey name.
 */
#include "inventory/win32/uActiveSetupPlace.h"

#include "inventory/win32/uTolerantRead.h"
#include "util/win32/uRegistry.h"

namespace {

constexpr char kStubPathValue[] = "StubPath";
constexpr char kNotInstalled[] = "not run: IsInstalled is 0";

}  // namespace

void CollectActiveSetupPlace(TPlaceWalk& walk) {
  walk.ForEachKey(TPlaceId::ActiveSetup, [&](const TPlaceKey& key) {
    walk.ForEachSubKey(key, [&](const TPlaceKey& component, const std::string& id) {
      std::string error;
      const std::optional<std::string> stub = walk.ReadCommandValue(component, kStubPathValue, error);
      if (!stub) return;
      // Named by its title where it has a readable one.
      std::string title;
      try {
        title = ReadRegString(component.Key, "");
      } catch (const std::exception&) {
      }
      TUnitInfo& item = walk.AddItem(component, title.empty() ? id : title, kStubPathValue, *stub);
      item.ReadError = error;
      TUnitInfo flag;
      // Only an IsInstalled present as 0 disables the item; absent, the component counts as
      // installed.
      if (ReadIntegerIfPresentOrSkip(component.Key, "IsInstalled", component.Where, walk.Collector(), flag) == 0u)
        item.Disabled = kNotInstalled;
    });
  });
}
