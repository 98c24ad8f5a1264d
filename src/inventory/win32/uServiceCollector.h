#pragma once
// Installed Win32 services (own-process and shared-process; no drivers): one
// item per service that has an image path, its file the library a shared
// host loads for it (ServiceDll) where it names one; and after it, where the
// service names a program run when it fails (FailureCommand), a startup item
// for that program.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "inventory/uCollector.h"
#include "inventory/win32/uService.h"

// A service's values beside its configuration, read from its key: each
// empty when not set; a value that could not be read as text is named in
// the matching error.
struct TServiceExtras {
  std::string ServiceDll;
  std::string ServiceDllError;
  std::string FailureCommand;
  std::string FailureCommandError;
};

// Reads them below HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\<name>
// (the library in its Parameters key, else in the service's key itself).
TServiceExtras ReadServiceExtras(const std::string& name);

// Where a collection gets the services from: by default the service control
// manager of the local machine.
struct TServiceSource {
  // Appends the service names; false when nothing can be listed.
  std::function<bool(std::vector<std::string>& names)> Enumerate;
  // The configured image path of a service (empty when it has none), or why
  // its configuration could not be read.
  std::function<TServiceImagePath(const std::string& name)> ImagePath;
  // What the service's key adds: the library a shared host loads and the
  // program run when it fails. Null: nothing.
  std::function<TServiceExtras(const std::string& name)> Extras = nullptr;
};

class TServiceCollection : public TCollector {
public:
  // The local machine's services, every one asked through one manager opened
  // for the collection; a manager that cannot be opened is noted as not read.
  void Collect() override;
  // The same walk over another source.
  void CollectFrom(const TServiceSource& source);
};

// An open manager as a source (Collect's); the manager must outlive the
// source's use. A null manager lists nothing (Enumerate gives false).
TServiceSource ManagerServiceSource(SC_HANDLE manager);

TServiceCollection& ServiceCollection();
