#pragma once
// Which place of the system an item was read at. The table of the places,
// with what each one is and how its items are removed, is in
// inventory/uAutostartPlaces.h.
#include <cstdint>

enum class TPlaceId : std::uint8_t {
  None = 0,
  // Programs started at logon, one value each.
  Run,
  RunOnce,
  RunOnceEx,
  RunServices,
  RunServicesOnce,
  PoliciesRun,
  // Winlogon's programs and notification libraries.
  WinlogonShell,
  WinlogonUserinit,
  WinlogonTaskman,
  WinlogonAppSetup,
  WinlogonNotify,
  // Programs started in place of, or after, another one.
  Debugger,
  MonitorProcess,
  // Libraries loaded into every program.
  AppInitDlls,
  AppCertDlls,
  ActiveSetup,
  // Classes the shell loads.
  ShellServiceObjectDelayLoad,
  ShellExecuteHooks,
  SharedTaskScheduler,
  ShellIconOverlay,
  ContextMenuHandler,
  // A service's program run when it fails.
  FailureCommand,
  // A file in a Startup folder (a shortcut, a program, a script).
  StartupFolder,
  // An action of a scheduled task.
  ScheduledTask,
  // The places of the class and service collectors.
  BrowserHelper,
  ClassRegistration,
  Service,
};
