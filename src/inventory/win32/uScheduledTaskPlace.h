#pragma once
// Scheduled tasks: every task file under the system's Tasks folder (its
// subfolders too), read as the scheduler stores it (inventory/uTaskFile.h).
// Each program a task runs (Exec) and each class it loads (ComHandler) is an
// item named by the task's path; a file that cannot be read whole is an item
// marked unread, naming why.
#include <optional>
#include <string>

#include "inventory/win32/uPlaceWalk.h"

void CollectScheduledTaskPlace(TPlaceWalk& walk);

// The Tasks folder of the system folder, as this process opens it (the
// native one also for a 32-bit process on a 64-bit Windows).
std::string TasksFolder();

// Tests: the folder collections read instead of the system's, so a test's
// tasks never reach the scans of the tests beside it; nothing: the system's.
void OverrideTasksFolder(std::optional<std::string> folder);

// Where the scheduler's cache keeps its keys of tasks, below HKEY_LOCAL_MACHINE
// in the native view: Tree\<task path> (with the task's Id), and Tasks, Boot,
// Logon, Plain, Maintenance\<Id>.
inline constexpr char kTaskCacheKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Schedule\\TaskCache";
