#pragma once
// The running processes of the system: their names, identifiers and program
// files, and termination. PSAPI and ToolHelp are bound when first used, so the
// program starts on a system that lacks either; without them the list is empty.
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One listed process: its name (the base name of its main module on the NT
// family; on the Windows 95 family what the snapshot reports, possibly a full
// path) and its identifier.
using TProcessName = std::pair<std::string, std::uint32_t>;

// Identifiers EnumProcesses is first asked for; the buffer grows while the
// system fills it completely, so a busy system drops no process.
inline constexpr std::size_t kProcessIdsFirst = 1025;
// Upper bound of the growing identifier buffer: far beyond any real process
// count (Windows caps handles, and so processes, well below it), so the loop
// ends even against a system call that always fills the buffer.
inline constexpr std::size_t kProcessIdsMax = std::size_t{1} << 22;

// Every identifier EnumProcesses reports, in its order: the buffer starts with
// room for firstCount identifiers and is doubled while the system fills it
// completely (a full buffer may have dropped some). Empty when PSAPI is
// missing or the call fails. firstCount is lowered only by tests, to make the
// growth happen among a few processes.
std::vector<std::uint32_t> ProcessIdentifiers(std::size_t firstCount = kProcessIdsFirst);

// The process list of the running system, in the order the system reports it
// (cleared first): the NT path everywhere but on the Windows 95 family.
void GetProcessList(std::vector<TProcessName>& list);
// EnumProcesses and the base name of each process's main module; the idle and
// system processes (identifiers 0, 2, 8) and processes without a readable name are left out.
void GetProcessListNT(std::vector<TProcessName>& list);
// A ToolHelp snapshot of the processes.
void GetProcessList9x(std::vector<TProcessName>& list);

// The base name of the process's main module; empty when it cannot be read.
std::string GetProcessName(std::uint32_t processId);
// The full path of the process's program file; empty when it cannot be read.
std::string GetProcessImagePath(std::uint32_t processId);

// Opens the process for termination and terminates it with exit code 0. False
// on failure, with the system error of the step that failed as the thread's
// last error.
bool KillProcess(std::uint32_t processId);
