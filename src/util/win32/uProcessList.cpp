#include "util/win32/uProcessList.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>

#include "util/win32/uHandles.h"
#include "util/win32/uWideText.h"

namespace {

// The base name buffer of GetModuleBaseName, in characters.
constexpr DWORD kModuleNameChars = MAX_PATH;
// Room for a full image path: long paths exceed MAX_PATH.
constexpr DWORD kImagePathChars = 32768;
// The access a process is opened with to read its name and path.
constexpr DWORD kQueryAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;  // 0x410
// Identifiers of the idle and system processes of the NT family (8 on NT 4,
// 2 on Windows 2000 betas): they have no module to name.
constexpr DWORD kSystemProcessIds[] = {0, 2, 8};

using TEnumProcesses = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
using TGetModuleBaseName = DWORD(WINAPI*)(HANDLE, HMODULE, LPWSTR, DWORD);

// PSAPI, loaded at first use and kept for the program's life.
struct TPsapi {
  TEnumProcesses EnumProcesses = nullptr;
  TGetModuleBaseName GetModuleBaseName = nullptr;
  bool Bound() const noexcept { return EnumProcesses && GetModuleBaseName; }
};

template <typename F>
F Bind(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const TPsapi& Psapi() {
  static const TPsapi psapi = [] {
    TPsapi bound;
    // Kept loaded until the program ends: the bound entries point into it.
    const HMODULE module = LoadLibraryW(L"PSAPI.dll");
    if (!module) return bound;
    bound.EnumProcesses = Bind<TEnumProcesses>(module, "EnumProcesses");
    bound.GetModuleBaseName = Bind<TGetModuleBaseName>(module, "GetModuleBaseNameW");
    return bound;
  }();
  return psapi;
}

using TCreateSnapshot = HANDLE(WINAPI*)(DWORD, DWORD);
using TProcessWalk = BOOL(WINAPI*)(HANDLE, PROCESSENTRY32W*);

struct TToolHelp {
  TCreateSnapshot CreateSnapshot = nullptr;
  TProcessWalk First = nullptr;
  TProcessWalk Next = nullptr;
  bool Bound() const noexcept { return CreateSnapshot && First && Next; }
};

const TToolHelp& ToolHelp() {
  static const TToolHelp toolHelp = [] {
    TToolHelp bound;
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");  // always loaded: not freed
    if (!kernel) return bound;
    bound.CreateSnapshot = Bind<TCreateSnapshot>(kernel, "CreateToolhelp32Snapshot");
    bound.First = Bind<TProcessWalk>(kernel, "Process32FirstW");
    bound.Next = Bind<TProcessWalk>(kernel, "Process32NextW");
    return bound;
  }();
  return toolHelp;
}

bool IsWindows9xFamily() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const BOOL known = GetVersionExW(&version);
#pragma GCC diagnostic pop
  return known && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

bool IsSystemProcessId(DWORD id) {
  for (DWORD system : kSystemProcessIds)
    if (id == system) return true;
  return false;
}

}  // namespace

std::vector<std::uint32_t> ProcessIdentifiers(std::size_t firstCount) {
  const TPsapi& psapi = Psapi();
  if (!psapi.Bound()) return {};
  for (std::size_t count = std::max<std::size_t>(firstCount, 1); count <= kProcessIdsMax; count *= 2) {
    std::vector<DWORD> ids(count);
    DWORD bytes = 0;
    const DWORD size = static_cast<DWORD>(count * sizeof(DWORD));
    if (!psapi.EnumProcesses(ids.data(), size, &bytes) || bytes < sizeof(DWORD)) return {};
    if (bytes < size) return std::vector<std::uint32_t>(ids.begin(), ids.begin() + bytes / sizeof(DWORD));
  }
  return {};  // the cap was reached: a system call this broken lists nothing
}

void GetProcessList(std::vector<TProcessName>& list) {
  if (IsWindows9xFamily())
    GetProcessList9x(list);
  else
    GetProcessListNT(list);
}

void GetProcessListNT(std::vector<TProcessName>& list) {
  list.clear();
  for (const std::uint32_t id : ProcessIdentifiers()) {
    if (IsSystemProcessId(id)) continue;
    std::string name = GetProcessName(id);
    if (!name.empty()) list.emplace_back(std::move(name), id);
  }
}

void GetProcessList9x(std::vector<TProcessName>& list) {
  list.clear();
  const TToolHelp& toolHelp = ToolHelp();
  if (!toolHelp.Bound()) return;
  TFileHandle snapshot(toolHelp.CreateSnapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = toolHelp.First(snapshot.get(), &entry); more; more = toolHelp.Next(snapshot.get(), &entry)) {
    entry.szExeFile[MAX_PATH - 1] = L'\0';  // the system's text, not trusted to end
    list.emplace_back(WideToUtf8(entry.szExeFile), entry.th32ProcessID);
  }
}

std::string GetProcessName(std::uint32_t processId) {
  const TPsapi& psapi = Psapi();
  if (!psapi.Bound()) return {};
  TKernelHandle process(OpenProcess(kQueryAccess, FALSE, processId));
  if (!process) return {};
  wchar_t name[kModuleNameChars] = {};
  const DWORD length = psapi.GetModuleBaseName(process.get(), nullptr, name, kModuleNameChars);
  if (length == 0) return {};
  return WideToUtf8(std::wstring_view(name, wcsnlen(name, std::min<DWORD>(length, kModuleNameChars))));
}

std::string GetProcessImagePath(std::uint32_t processId) {
  TKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return {};
  std::wstring path(kImagePathChars, L'\0');
  DWORD length = kImagePathChars;
  if (!QueryFullProcessImageNameW(process.get(), 0, path.data(), &length)) return {};
  path.resize(std::min<DWORD>(length, kImagePathChars));
  return WideToUtf8(path);
}

bool KillProcess(std::uint32_t processId) {
  TKernelHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, processId));
  if (!process) return false;  // OpenProcess's error is the last error
  if (TerminateProcess(process.get(), 0)) return true;
  const DWORD error = GetLastError();
  process.reset();
  SetLastError(error);  // closing the handle must not hide why termination failed
  return false;
}
