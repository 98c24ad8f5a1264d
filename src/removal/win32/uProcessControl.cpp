/*
 * Terminates running processes chosen by program file name (browsers, the shell) or by full image
 * path, and can start the shell again. Each call takes a fresh process list from GetProcessList
 * and turns it into TProcessEntry records, which ProcessesNamed or ProcessOfFile then search.
 */
#include "removal/win32/uProcessControl.h"

#include <shellapi.h>

#include "util/win32/uProcessList.h"

namespace {

constexpr char kBrowserFile[] = "IEXPLORE.EXE";
constexpr char kShellFile[] = "EXPLORER.EXE";

}  // namespace

std::vector<TProcessEntry> RunningProcesses() {
  std::vector<TProcessName> names;
  GetProcessList(names);
  std::vector<TProcessEntry> processes;
  processes.reserve(names.size());
  // Each name is moved out of `names`, which is not read again afterwards.
  for (auto& [name, id] : names) processes.push_back({std::move(name), id, GetProcessImagePath(id)});
  return processes;
}

void CloseProcessesNamed(std::string_view fileName, bool firstOnly, DWORD pauseMs) {
  std::vector<TProcessName> names;
  GetProcessList(names);
  std::vector<TProcessEntry> processes;
  // Paths stay empty: only file names are compared here, so no image path is read.
  for (auto& [name, id] : names) processes.push_back({std::move(name), id, {}});
  for (std::uint32_t id : ProcessesNamed(processes, fileName, firstOnly)) {
    KillProcess(id);  // a process that will not end is left; the removal goes on
    Sleep(pauseMs);
  }
}

void CloseBrowsers() { CloseProcessesNamed(kBrowserFile, false, kBrowserClosePauseMs); }

void CloseExplorer() { CloseProcessesNamed(kShellFile, true, kShellClosePauseMs); }

void StartExplorer() { ShellExecuteW(nullptr, L"open", L"explorer.exe", L"", L"", SW_SHOWNORMAL); }

void CloseProcessOfFile(const std::string& filePath) {
  // An id of zero means no running process matched, so nothing is terminated.
  if (const std::uint32_t id = ProcessOfFile(RunningProcesses(), filePath)) KillProcess(id);
}
