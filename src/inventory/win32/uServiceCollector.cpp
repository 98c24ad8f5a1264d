#include "inventory/win32/uServiceCollector.h"

#include "inventory/win32/uService.h"
#include "inventory/win32/uTolerantRead.h"

TServiceSource ManagerServiceSource(SC_HANDLE manager) {
  return {[manager](std::vector<std::string>& names) {
            std::vector<std::string> displayNames;  // not used by the inventory
            return manager != nullptr &&
                   EnumServices(manager, kWin32ServiceTypes, kAllServiceStates, names, displayNames);
          },
          [manager](const std::string& name) {
            return manager != nullptr ? GetServiceImagePath(manager, name) : std::string();
          }};
}

void TServiceCollection::Collect() {
  // Opening a manager is a round trip to the service control process (under
  // Wine a new connection each time): one for the whole walk, not one per service.
  // One that does not open lists nothing, and is noted as CollectFrom notes it.
  const TServiceHandle manager = OpenServiceManager("", SC_MANAGER_ALL_ACCESS);
  CollectFrom(ManagerServiceSource(manager.get()));
}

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
