#include "inventory/win32/uServiceCollector.h"

#include "inventory/win32/uService.h"

TServiceSource ManagerServiceSource(SC_HANDLE manager) {
  return {[manager](std::vector<std::string>& names) {
            std::vector<std::string> displayNames;  // not used by the inventory
            return EnumServices(manager, kWin32ServiceTypes, kAllServiceStates, names, displayNames);
          },
          [manager](const std::string& name) { return GetServiceImagePath(manager, name); }};
}

void TServiceCollection::Collect() {
  // Opening a manager is a round trip to the service control process (under
  // Wine a new connection each time): one for the whole walk, not one per service.
  TServiceHandle manager = OpenServiceManager("", SC_MANAGER_ALL_ACCESS);
  if (!manager) {
    Clear();
    return;
  }
  CollectFrom(ManagerServiceSource(manager.get()));
}

void TServiceCollection::CollectFrom(const TServiceSource& source) {
  Clear();
  std::vector<std::string> names;
  source.Enumerate(names);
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
