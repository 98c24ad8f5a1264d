#include "inventory/win32/uServiceCollector.h"

#include "inventory/win32/uService.h"
#include "inventory/win32/uTolerantRead.h"

TServiceSource LocalServiceSource() {
  return {[](std::vector<std::string>& names) {
            std::vector<std::string> displayNames;  // not used by the inventory
            return EnumServices("", kWin32ServiceTypes, kAllServiceStates, names, displayNames);
          },
          [](const std::string& name) { return GetServiceImagePath("", name); }};
}

void TServiceCollection::Collect() { CollectFrom(LocalServiceSource()); }

void TServiceCollection::CollectFrom(const TServiceSource& source) {
  Clear();
  std::vector<std::string> names;
  // A manager that cannot be asked (no rights to it, say) would leave the
  // section empty, and so clean: it is noted instead.
  if (!source.Enumerate(names)) NoteSkipped(*this, "Service control manager", "Failed to list the services");
  for (const std::string& name : names) {
    // Empty also for a service whose configuration cannot be read (access
    // denied, deleted meanwhile): either way there is no file to judge it by.
    std::string path = source.ImagePath(name);
    if (path.empty()) continue;
    TUnitInfo& item = Add();
    item.Kind = ukService;
    item.Name = name;
    item.FileName = std::move(path);
  }
}

TServiceCollection& ServiceCollection() {
  static TServiceCollection collection;
  return collection;
}
