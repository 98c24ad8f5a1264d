#include "inventory/win32/uServiceCollector.h"

#include "inventory/win32/uService.h"
#include "inventory/win32/uTolerantRead.h"
#include "util/uText.h"
#include "util/win32/uRegistry.h"

namespace {

constexpr char kServicesKey[] = "\\System\\CurrentControlSet\\Services";
constexpr char kServiceDllValue[] = "ServiceDll";
constexpr char kFailureCommandValue[] = "FailureCommand";

// A text value of a service's key: absent reads as empty, another type sets `error`.
std::string ReadServiceText(HKEY key, const char* name, std::string& error) {
  try {
    return ReadRegString(key, name);
  } catch (const std::exception& e) {
    error = e.what();
    return {};
  }
}

}  // namespace

TServiceExtras ReadServiceExtras(const std::string& name) {
  TServiceExtras extras;
  if (name.empty() || name.find('\\') != std::string::npos) return extras;
  const TRegKey service = OpenRegKey(kRegLocalMachine, std::string(kServicesKey) + "\\" + name, KEY_READ);
  if (!service) return extras;
  extras.FailureCommand = ReadServiceText(service.get(), kFailureCommandValue, extras.FailureCommandError);
  if (const TRegKey parameters = OpenRegSubKey(service.get(), "Parameters", KEY_READ))
    extras.ServiceDll = ReadServiceText(parameters.get(), kServiceDllValue, extras.ServiceDllError);
  if (extras.ServiceDll.empty() && extras.ServiceDllError.empty())
    extras.ServiceDll = ReadServiceText(service.get(), kServiceDllValue, extras.ServiceDllError);
  return extras;
}

TServiceSource ManagerServiceSource(SC_HANDLE manager) {
  return {[manager](std::vector<std::string>& names) {
            std::vector<std::string> displayNames;  // not used by the inventory
            return manager != nullptr &&
                   EnumServices(manager, kWin32ServiceTypes, kAllServiceStates, names, displayNames);
          },
          [manager](const std::string& name) {
            return manager != nullptr ? ReadServiceImagePath(manager, name) : TServiceImagePath();
          },
          &ReadServiceExtras};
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
      item.Place = TPlaceId::Service;
      item.Name = name;
      NoteUnreadable(*this, item, "Service '" + name + "'", image.Error);
      continue;
    }
    if (image.Path.empty()) continue;
    const TServiceExtras extras = source.Extras ? source.Extras(name) : TServiceExtras{};
    TUnitInfo& item = Add();
    item.Kind = ukService;
    item.Place = TPlaceId::Service;
    item.Name = name;
    item.CommandLine = image.Path;
    // A shared host's service is the library it loads: that is its file.
    item.FileName = extras.ServiceDll.empty() ? std::move(image.Path) : extras.ServiceDll;
    const std::string key = std::string(kServicesKey) + "\\" + name;
    if (!extras.ServiceDllError.empty())
      NoteUnreadable(*this, item, RegPlaceName(kRegLocalMachine, key + "\\Parameters"), extras.ServiceDllError);
    if (extras.FailureCommand.empty() && extras.FailureCommandError.empty()) continue;
    TUnitInfo& failure = Add();
    failure.Kind = ukStartup;
    failure.Place = TPlaceId::FailureCommand;
    failure.Name = name;
    failure.RootKey = kRegLocalMachine;
    failure.RegKey = key;
    failure.ValueName = kFailureCommandValue;
    failure.CommandLine = extras.FailureCommand;
    failure.FileName = LowerCaseAscii(extras.FailureCommand);
    if (!extras.FailureCommandError.empty())
      NoteUnreadable(*this, failure, RegPlaceName(kRegLocalMachine, key), extras.FailureCommandError);
  }
}

TServiceCollection& ServiceCollection() {
  static TServiceCollection collection;
  return collection;
}
