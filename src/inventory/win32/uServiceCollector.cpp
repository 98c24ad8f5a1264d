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
            return manager != nullptr ? ReadServiceImagePath(manager, name) : TServiceImagePath();
          }};
}

void TServiceCollection::Collect() {
  // Opening a manager is a round trip to the service control process (under
  // Wine a new connection each time): one for the whole walk, not one per service.
  // One that does not open lists nothing, and is noted as CollectFrom notes it.
  TServiceHandle manager = OpenServiceManager("", SC_MANAGER_ALL_ACCESS);
  // Without administrative rights full access is refused, yet the services
  // may still be listed and their configurations read.
  if (!manager && GetLastError() == ERROR_ACCESS_DENIED) {
    manager = OpenServiceManager("", SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
  }
  CollectFrom(ManagerServiceSource(manager.get()));
}

void TServiceCollection::CollectFrom(const TServiceSource& source) {
  Clear();
  std::vector<std::string> names;
  // A manager that cannot be asked (no rights to it, say) would leave the
  // section empty, and so clean: it is noted instead.
  if (!source.Enumerate(names)) NoteSkipped(*this, "Service control manager", "Failed to list the services");
  for (const std::string& name : names) {
    TServiceImagePath image = source.ImagePath(name);
    if (!image.Error.empty()) {
      // A service that denies the query would otherwise pass for one without
      // a file, and vanish: it is listed by its name, and noted.
      TUnitInfo& item = Add();
      item.Kind = ukService;
      item.Name = name;
      NoteUnreadable(*this, item, "Service '" + name + "'", image.Error);
      continue;
    }
    if (image.Path.empty()) continue;
    TUnitInfo& item = Add();
    item.Kind = ukService;
    item.Name = name;
    item.FileName = std::move(image.Path);
  }
}

TServiceCollection& ServiceCollection() {
  static TServiceCollection collection;
  return collection;
}
