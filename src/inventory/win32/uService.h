#pragma once
// The service control manager as the inventory and removal use it. A machine
// name of empty text means the local computer.
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "util/win32/uHandles.h"

// Win32 services that run in a process of their own or share one (no drivers).
inline constexpr DWORD kWin32ServiceTypes = SERVICE_WIN32;  // 0x30
// Running, stopped and pending alike.
inline constexpr DWORD kAllServiceStates = SERVICE_STATE_ALL;  // 3

// The buffer an enumeration starts with (0x24024 bytes: a few hundred
// services). When more services exist the buffer grows to what the manager
// says it needs and the enumeration starts again, so no service is left out.
inline constexpr DWORD kEnumServicesBufferBytes = 147492;  // 0x24024
// The buffer is never grown beyond this: 64 MiB holds several hundred
// thousand entries, far beyond any real machine, and a manager that keeps
// asking for more must not make the scan allocate without end.
inline constexpr DWORD kMaxEnumServicesBufferBytes = 64u * 1024 * 1024;

// How long StopService waits in all for a service to report it has stopped. A
// service that stays pending without lowering its check point would otherwise
// hold the window's thread forever; half a minute is far beyond what a healthy
// service needs after its stop control.
inline constexpr DWORD kStopServiceMaxWaitMs = 30000;

// The service control manager of a machine with the given access; an empty
// handle when it cannot be opened.
TServiceHandle OpenServiceManager(const std::string& machine, DWORD access);

// Appends the name and the display name of every service of the type and state
// masks, in the manager's order. False, with the lists untouched, when the
// manager cannot be opened or refuses the enumeration.
bool EnumServices(const std::string& machine, DWORD serviceType, DWORD serviceState,
                  std::vector<std::string>& names, std::vector<std::string>& displayNames);
// The same on a manager already open (opened with SC_MANAGER_ENUMERATE_SERVICE
// at least). `initialBufferBytes` is the buffer the enumeration starts with:
// kEnumServicesBufferBytes except in the test that proves the buffer grows.
// False, with the lists untouched, when the enumeration fails. Still more
// services at kMaxEnumServicesBufferBytes: those that fit are listed.
bool EnumServices(SC_HANDLE manager, DWORD serviceType, DWORD serviceState, std::vector<std::string>& names,
                  std::vector<std::string>& displayNames, DWORD initialBufferBytes = kEnumServicesBufferBytes);

// A service's configuration block with its strings, owned.
class TServiceConfig {
public:
  explicit TServiceConfig(std::vector<std::byte> block) : block_(std::move(block)) {}
  // The system's wide block; its strings are UTF-16.
  const QUERY_SERVICE_CONFIGW& Config() const noexcept {
    return *reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(block_.data());
  }
  // The size of the buffer that was allocated for the query.
  std::size_t Size() const noexcept { return block_.size(); }

private:
  std::vector<std::byte> block_;
};

// Nothing when the manager or the service cannot be opened or the query fails.
std::optional<TServiceConfig> GetServiceConfig(const std::string& machine, const std::string& serviceName);
// The same on a manager already open: a collection asks for every service's
// configuration through one manager (each opening of a manager is a round
// trip to the service control process, a new connection under Wine).
std::optional<TServiceConfig> GetServiceConfig(SC_HANDLE manager, const std::string& serviceName);

// The configured image path, unchanged; empty when there is no configuration.
std::string GetServiceImagePath(const std::string& machine, const std::string& serviceName);
std::string GetServiceImagePath(SC_HANDLE manager, const std::string& serviceName);

// A service's image path as the inventory reads it. Error is the system's
// message when the service is there but its configuration could not be read
// (a service can deny the query to everyone but the system, to hide itself);
// a service removed since the enumeration is no error, only no path.
struct TServiceImagePath {
  std::string Path;
  std::string Error;
};
// Asks with full access first, as GetServiceConfig does, and where that is
// denied with the right to query the configuration alone: a user without
// administrative rights may read what services run without being able to
// change them.
TServiceImagePath ReadServiceImagePath(SC_HANDLE manager, const std::string& serviceName);

// Asks the service to stop and waits while it reports progress, at most
// maxWaitMs in all. True when the last status obtained says it is stopped.
bool StopService(const std::string& machine, const std::string& serviceName,
                 DWORD maxWaitMs = kStopServiceMaxWaitMs);

// The registry script that deletes the service's key with all its subkeys, as
// the bytes of the file: ANSI text, or UTF-16 with its byte-order mark when the
// ANSI code page cannot hold the name (a '?' in its place would name, and
// delete, another service's key).
std::string ServiceKeyDeletionScript(const std::string& serviceName);

// Deletes HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\<name> through a
// script the registry editor imports silently. Whether it worked is not
// checked. Raises ENbError "Cannot create file ..." when the script cannot be written.
void DeleteServiceKey(const std::string& serviceName);
