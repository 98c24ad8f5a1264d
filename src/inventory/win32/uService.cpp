#include "inventory/win32/uService.h"

#include <algorithm>

#include "util/win32/uProcessRun.h"
#include "util/win32/uSystemError.h"
#include "util/win32/uTempFile.h"
#include "util/win32/uWideText.h"

namespace {

// A configuration block is a fixed header and a few strings (the system keeps
// them under 8 KiB); a larger size than this is not believed.
constexpr DWORD kMaxServiceConfigBytes = 64 * 1024;
// The buffer a configuration is first asked into: the system's own limit for
// a block, so the second, sized query is for odd services only.
constexpr DWORD kFirstServiceConfigBytes = 8 * 1024;

constexpr char kServicesKeyForRegedit[] = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\";

std::string TextOf(const wchar_t* text) { return text ? WideToUtf8(text) : std::string(); }

// ControlService fills in the status also when it refuses the control for
// these reasons: the service's state is then known all the same.
bool ControlReportsStatus(DWORD error) {
  return error == ERROR_INVALID_SERVICE_CONTROL || error == ERROR_SERVICE_CANNOT_ACCEPT_CTRL ||
         error == ERROR_SERVICE_NOT_ACTIVE;
}

// The configuration of a service opened with `access`; on failure nothing,
// with the system's error code of the failing step in `error`.
std::optional<TServiceConfig> QueryServiceConfigAs(SC_HANDLE manager, const std::string& serviceName, DWORD access,
                                                   DWORD& error) {
  TServiceHandle service(OpenServiceW(manager, Utf8ToWide(serviceName).c_str(), access));
  if (!service) {
    error = GetLastError();
    return std::nullopt;
  }
  // Asked at once into a buffer that holds any ordinary block, so one round
  // trip to the manager usually does; only a larger block is asked for again
  // at the size the manager names. One wide character beyond what is passed,
  // zeroed, so a string the system leaves unterminated at the very end still
  // ends inside the block.
  DWORD size = kFirstServiceConfigBytes;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::vector<std::byte> block(static_cast<size_t>(size) + sizeof(wchar_t));
    DWORD needed = 0;
    if (QueryServiceConfigW(service.get(), reinterpret_cast<QUERY_SERVICE_CONFIGW*>(block.data()), size, &needed)) {
      return TServiceConfig(std::move(block));
    }
    error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER || needed <= size || needed > kMaxServiceConfigBytes) break;
    size = needed;
  }
  return std::nullopt;
}

}  // namespace

TServiceHandle OpenServiceManager(const std::string& machine, DWORD access) {
  const std::wstring wideMachine = Utf8ToWide(machine);
  return TServiceHandle(OpenSCManagerW(machine.empty() ? nullptr : wideMachine.c_str(), nullptr, access));
}

bool EnumServices(const std::string& machine, DWORD serviceType, DWORD serviceState,
                  std::vector<std::string>& names, std::vector<std::string>& displayNames) {
  TServiceHandle manager = OpenServiceManager(machine, SC_MANAGER_ALL_ACCESS);
  if (!manager) return false;
  return EnumServices(manager.get(), serviceType, serviceState, names, displayNames);
}

bool EnumServices(SC_HANDLE manager, DWORD serviceType, DWORD serviceState, std::vector<std::string>& names,
                  std::vector<std::string>& displayNames, DWORD initialBufferBytes) {
  DWORD bytes = std::clamp<DWORD>(initialBufferBytes, sizeof(ENUM_SERVICE_STATUSW), kMaxEnumServicesBufferBytes);
  for (;;) {
    // ENUM_SERVICE_STATUSW holds pointers: the vector's storage is aligned for them.
    std::vector<ENUM_SERVICE_STATUSW> buffer(bytes / sizeof(ENUM_SERVICE_STATUSW) + 1);
    DWORD needed = 0, returned = 0, resume = 0;
    const bool complete =
        EnumServicesStatusW(manager, serviceType, serviceState, buffer.data(), bytes, &needed, &returned, &resume);
    const bool more = !complete && GetLastError() == ERROR_MORE_DATA;
    if (!complete && !more) return false;
    // The whole list in one answer: the buffer grows by what the manager says
    // the entries left out need (more again if services were added meanwhile)
    // and the enumeration starts over, rather than continuing from a resume
    // point that a service added or deleted meanwhile would shift.
    if (more && bytes < kMaxEnumServicesBufferBytes) {
      const DWORD growth = std::max<DWORD>(needed, bytes);
      bytes = growth > kMaxEnumServicesBufferBytes - bytes ? kMaxEnumServicesBufferBytes : bytes + growth;
      continue;
    }
    // Complete, or still more at the cap: what fits is listed.
    returned = std::min<DWORD>(returned, bytes / sizeof(ENUM_SERVICE_STATUSW));
    for (DWORD i = 0; i < returned; ++i) {
      const ENUM_SERVICE_STATUSW& entry = buffer[i];
      names.push_back(TextOf(entry.lpServiceName));
      displayNames.push_back(TextOf(entry.lpDisplayName));
    }
    return true;
  }
}

std::optional<TServiceConfig> GetServiceConfig(const std::string& machine, const std::string& serviceName) {
  TServiceHandle manager = OpenServiceManager(machine, SC_MANAGER_ALL_ACCESS);
  if (!manager) return std::nullopt;
  return GetServiceConfig(manager.get(), serviceName);
}

std::optional<TServiceConfig> GetServiceConfig(SC_HANDLE manager, const std::string& serviceName) {
  DWORD error = ERROR_SUCCESS;
  return QueryServiceConfigAs(manager, serviceName, SERVICE_ALL_ACCESS, error);
}

std::string GetServiceImagePath(const std::string& machine, const std::string& serviceName) {
  TServiceHandle manager = OpenServiceManager(machine, SC_MANAGER_ALL_ACCESS);
  if (!manager) return {};
  return GetServiceImagePath(manager.get(), serviceName);
}

std::string GetServiceImagePath(SC_HANDLE manager, const std::string& serviceName) {
  const std::optional<TServiceConfig> config = GetServiceConfig(manager, serviceName);
  if (!config || config->Config().lpBinaryPathName == nullptr) return {};
  return WideToUtf8(config->Config().lpBinaryPathName);
}

TServiceImagePath ReadServiceImagePath(SC_HANDLE manager, const std::string& serviceName) {
  DWORD error = ERROR_SUCCESS;
  std::optional<TServiceConfig> config = QueryServiceConfigAs(manager, serviceName, SERVICE_ALL_ACCESS, error);
  if (!config && error == ERROR_ACCESS_DENIED) {
    config = QueryServiceConfigAs(manager, serviceName, SERVICE_QUERY_CONFIG, error);
  }
  TServiceImagePath result;
  if (config) {
    result.Path = TextOf(config->Config().lpBinaryPathName);
  } else if (error != ERROR_SERVICE_DOES_NOT_EXIST) {
    result.Error = "Failed to read the service's configuration: " + SystemErrorText(error);
  }
  return result;
}

bool StopService(const std::string& machine, const std::string& serviceName, DWORD maxWaitMs) {
  TServiceHandle manager = OpenServiceManager(machine, SC_MANAGER_CONNECT);
  if (!manager) return false;
  TServiceHandle service(
      OpenServiceW(manager.get(), Utf8ToWide(serviceName).c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS));
  if (!service) return false;

  SERVICE_STATUS status{};
  bool haveStatus = false;
  if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
    haveStatus = true;
    SERVICE_STATUS query{};
    if (QueryServiceStatus(service.get(), &query)) {
      status = query;
      const ULONGLONG deadline = GetTickCount64() + maxWaitMs;
      while (status.dwCurrentState != SERVICE_STOPPED) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;  // still pending: the result says not stopped
        const DWORD checkPoint = status.dwCheckPoint;
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(status.dwWaitHint, deadline - now)));
        if (!QueryServiceStatus(service.get(), &query)) break;
        status = query;
        if (status.dwCheckPoint < checkPoint) break;  // an equal check point keeps waiting
      }
    }
  } else {
    haveStatus = ControlReportsStatus(GetLastError());
  }
  return haveStatus && status.dwCurrentState == SERVICE_STOPPED;
}

std::string ServiceKeyDeletionScript(const std::string& serviceName) {
  // The leading minus asks the registry editor to delete the key with every subkey.
  const std::string text = "Windows Registry Editor Version 5.00\r\n"
                           "\r\n"
                           "[-" + std::string(kServicesKeyForRegedit) + serviceName + "]\r\n";
  bool lossless = false;
  std::string ansi = Utf8ToAnsi(text, &lossless);
  if (lossless) return ansi;
  // The registry editor reads a script that begins with the UTF-16 byte-order
  // mark as UTF-16, whatever the code page.
  const std::wstring wide = Utf8ToWide(text);
  std::string bytes = "\xFF\xFE";
  for (const wchar_t c : wide) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

void DeleteServiceKey(const std::string& serviceName) {
  const std::string script = GetUniqueTempFileName();
  WriteNewFile(script, ServiceKeyDeletionScript(serviceName));
  // Quoted: a temporary folder with a blank in its path would otherwise reach
  // the registry editor as two arguments and nothing would be deleted.
  RunAndWait("regedit /s \"" + script + "\"");
  DeleteFileW(Utf8ToWide(script).c_str());
}
