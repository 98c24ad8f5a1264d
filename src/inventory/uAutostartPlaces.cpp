/*
 * Holds the fixed table of autostart places and answers lookups on it: by id, by name ignoring
 * ASCII case, and the machine default of a list value. Each lookup scans the rows in declaration
 * order and returns the first match. An id that no row has yields a blank row instead of an error.
 */
#include "inventory/uAutostartPlaces.h"

#include "util/uCommandLine.h"
#include "util/uText.h"

namespace {

// Rows that are read both in the machine's hive and in the users' hives carry both scope bits.
constexpr std::uint8_t kBoth = psMachine | psUsers;

// The prefixes join each row's key by string-literal concatenation, so NB_CV "Run" becomes one
// literal. Both are undefined after the table so they reach no other code.
#define NB_CV "Software\\Microsoft\\Windows\\CurrentVersion\\"
#define NB_NT "Software\\Microsoft\\Windows NT\\CurrentVersion\\"

// id, name, keys, scope, removal, list separators, the machine's default
const TAutostartPlace kPlaces[] = {
    {TPlaceId::Run, "Run", {NB_CV "Run"}, kBoth, TPlaceRemoval::Value},
    {TPlaceId::RunOnce, "RunOnce", {NB_CV "RunOnce"}, kBoth, TPlaceRemoval::Value},
    {TPlaceId::RunOnceEx, "RunOnceEx", {NB_CV "RunOnceEx"}, kBoth, TPlaceRemoval::Value},
    {TPlaceId::RunServices, "RunServices", {NB_CV "RunServices"}, kBoth, TPlaceRemoval::Value},
    {TPlaceId::RunServicesOnce, "RunServicesOnce", {NB_CV "RunServicesOnce"}, kBoth, TPlaceRemoval::Value},
    {TPlaceId::PoliciesRun, "Policies\\Explorer\\Run", {NB_CV "Policies\\Explorer\\Run"}, kBoth,
     TPlaceRemoval::Value},
    {TPlaceId::WinlogonShell, "Winlogon\\Shell", {NB_NT "Winlogon"}, kBoth, TPlaceRemoval::ListEntry, ",",
     "explorer.exe"},
    {TPlaceId::WinlogonUserinit, "Winlogon\\Userinit", {NB_NT "Winlogon"}, psMachine, TPlaceRemoval::ListEntry, ",",
     "%SystemDir%\\userinit.exe,"},
    {TPlaceId::WinlogonTaskman, "Winlogon\\Taskman", {NB_NT "Winlogon"}, psMachine, TPlaceRemoval::ListEntry, ","},
    {TPlaceId::WinlogonAppSetup, "Winlogon\\AppSetup", {NB_NT "Winlogon"}, psMachine, TPlaceRemoval::ListEntry,
     ","},
    {TPlaceId::WinlogonNotify, "Winlogon\\Notify", {NB_NT "Winlogon\\Notify"}, psMachine, TPlaceRemoval::Key},
    {TPlaceId::Debugger, "Image File Execution Options", {NB_NT "Image File Execution Options"}, psMachine,
     TPlaceRemoval::Value},
    {TPlaceId::MonitorProcess, "SilentProcessExit", {NB_NT "SilentProcessExit"}, psMachine, TPlaceRemoval::Value},
    {TPlaceId::AppInitDlls, "AppInit_DLLs", {NB_NT "Windows"}, psMachine, TPlaceRemoval::ListEntry, ", "},
    {TPlaceId::AppCertDlls, "AppCertDlls", {"System\\CurrentControlSet\\Control\\Session Manager\\AppCertDlls"},
     psMachine, TPlaceRemoval::Value},
    {TPlaceId::ActiveSetup, "Active Setup", {"Software\\Microsoft\\Active Setup\\Installed Components"}, psMachine,
     TPlaceRemoval::Value},
    // Where Windows reads it, and where it is often written of.
    {TPlaceId::ShellServiceObjectDelayLoad, "ShellServiceObjectDelayLoad",
     {NB_CV "ShellServiceObjectDelayLoad", NB_CV "Explorer\\ShellServiceObjectDelayLoad"}, kBoth,
     TPlaceRemoval::Value},
    {TPlaceId::ShellExecuteHooks, "ShellExecuteHooks", {NB_CV "Explorer\\ShellExecuteHooks"}, kBoth,
     TPlaceRemoval::Value},
    {TPlaceId::SharedTaskScheduler, "SharedTaskScheduler", {NB_CV "Explorer\\SharedTaskScheduler"}, kBoth,
     TPlaceRemoval::Value},
    {TPlaceId::ShellIconOverlay, "ShellIconOverlayIdentifiers", {NB_CV "Explorer\\ShellIconOverlayIdentifiers"},
     kBoth, TPlaceRemoval::Key},
    {TPlaceId::ContextMenuHandler,
     "ContextMenuHandlers",
     {"Software\\Classes\\*\\shellex\\ContextMenuHandlers",
      "Software\\Classes\\Directory\\shellex\\ContextMenuHandlers",
      "Software\\Classes\\Folder\\shellex\\ContextMenuHandlers"},
     kBoth,
     TPlaceRemoval::Key},
    {TPlaceId::FailureCommand, "FailureCommand", {"System\\CurrentControlSet\\Services"}, psMachine,
     TPlaceRemoval::Value},
    {TPlaceId::StartupFolder, "Startup folder", {}, kBoth, TPlaceRemoval::File},
    {TPlaceId::ScheduledTask, "Scheduled task", {}, psMachine, TPlaceRemoval::Task},
    {TPlaceId::BrowserHelper, "Browser Helper Objects", {}, psMachine, TPlaceRemoval::Kind},
    {TPlaceId::ClassRegistration, "CLSID", {}, kBoth, TPlaceRemoval::Kind},
    {TPlaceId::Service, "Services", {}, psMachine, TPlaceRemoval::Kind},
};

#undef NB_CV
#undef NB_NT

// This row is returned for an id that no row has. It has id None, an empty name and no keys, so
// PlaceName(None) gives an empty view. Being static, the returned reference never dangles.
constexpr TAutostartPlace kNoPlace{TPlaceId::None, "", {}, 0, TPlaceRemoval::Kind};
constexpr char kSystemDirMark[] = "%SystemDir%";

}  // namespace

std::span<const TAutostartPlace> AutostartPlaces() { return kPlaces; }

// A linear search is enough because each id appears in one row only. The result is that row, or
// kNoPlace.
const TAutostartPlace& AutostartPlace(TPlaceId id) {
  for (const TAutostartPlace& place : kPlaces)
    if (place.Id == id) return place;
  return kNoPlace;
}

std::string_view PlaceName(TPlaceId id) { return AutostartPlace(id).Name; }

// Only ASCII case is ignored, so "run" and "RUN" both give TPlaceId::Run. No row has an empty
// name, so an empty string yields nothing.
std::optional<TPlaceId> PlaceOfName(std::string_view name) {
  for (const TAutostartPlace& place : kPlaces)
    if (EqualsIgnoringAsciiCase(place.Name, name)) return place.Id;
  return std::nullopt;
}

// A value comes back only for the local machine's root and a row with a non-empty default. A
// user's Shell and the machine's Taskman both give empty. Shell gives "explorer.exe" unchanged,
// since it holds no mark.
std::string ListDefault(const TAutostartPlace& place, TRegRoot root, std::string_view systemDir) {
  if (root != kRegLocalMachine || !*place.MachineDefault) return {};
  return ReplaceAll(place.MachineDefault, kSystemDirMark, systemDir);
}
