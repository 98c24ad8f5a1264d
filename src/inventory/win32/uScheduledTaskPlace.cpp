#include "inventory/win32/uScheduledTaskPlace.h"

#include <windows.h>

#include <mutex>
#include <vector>

#include "inventory/uTaskFile.h"
#include "inventory/win32/uShellExtensionPlaces.h"
#include "inventory/win32/uTolerantRead.h"
#include "util/uText.h"
#include "util/uUtils.h"
#include "util/uViewPath.h"
#include "util/win32/uHandles.h"
#include "util/win32/uRegViewAccess.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uSystemDirs.h"
#include "util/win32/uSystemError.h"
#include "util/win32/uWideText.h"
#include "util/win32/uWinFile.h"

namespace {

// Real trees are a few levels deep and hold a few hundred tasks.
constexpr int kMaxTaskFolderDepth = 16;
constexpr std::size_t kMaxTaskFiles = 100000;
constexpr char kDisabledTask[] = "disabled in the task's settings";
constexpr char kHiddenTask[] = "hidden from the system's task list (its key in the scheduler's cache has no SD)";

std::mutex overrideMutex;
std::optional<std::string> overridden;

// The file's bytes, at most one more than a task file may have (so a larger
// one is known as such); nothing with the reason when it cannot be read.
std::optional<std::vector<std::byte>> ReadTaskBytes(const std::string& path, std::string& error) {
  TOpenResult opened = OpenWinFile(path);
  if (!opened.Source) {
    error = opened.ErrorText;
    return std::nullopt;
  }
  TBoundedReader reader(*opened.Source);
  std::vector<std::byte> bytes(static_cast<std::size_t>(
      std::min<std::uint64_t>(opened.Source->Size(), kMaxTaskFileBytes + 1)));
  bytes.resize(reader.ReadUpTo(0, bytes));
  return bytes;
}

// The task's author and what starts it, as the description shows them.
std::string TaskDetails(const TTaskFile& task) {
  std::string details;
  if (!task.Author.empty()) details = "author " + task.Author;
  std::string triggers;
  for (const std::string& trigger : task.Triggers) triggers += (triggers.empty() ? "" : ", ") + trigger;
  if (!triggers.empty()) details += (details.empty() ? "" : "; ") + std::string("started by ") + triggers;
  if (task.Hidden) details += (details.empty() ? "" : "; ") + std::string("hidden in its settings");
  return details;
}

std::string ExecCommandLine(const TTaskExec& exec) {
  std::string line = exec.Command;
  if (line.find(' ') != std::string::npos && line.front() != '"') line = "\"" + line + "\"";
  if (!exec.Arguments.empty()) line += " " + exec.Arguments;
  return line;
}

void ReadTask(TPlaceWalk& walk, const std::string& path, const std::string& taskPath) {
  TCollector& collector = walk.Collector();
  const TRegView native = SystemRegViews().front();
  const TPlaceKey at{AutostartPlace(TPlaceId::ScheduledTask), nullptr, kRegLocalMachine, "", native, path};
  auto add = [&] {
    TUnitInfo& item = collector.Add();
    item.Kind = ukStartup;
    item.Place = TPlaceId::ScheduledTask;
    item.Name = taskPath;
    item.EntryFile = path;
    item.View = native;  // the scheduler's keys of the task lie in the native view
    return std::ref(item);
  };
  std::string error;
  const std::optional<std::vector<std::byte>> bytes = ReadTaskBytes(path, error);
  const TTaskFile task = bytes ? ReadTaskFile(*bytes) : TTaskFile{};
  if (!bytes) error = "The task file could not be read: " + error;
  if (bytes && !task.Error.empty()) error = "The task file is not a task the scheduler reads: " + task.Error;
  // Its key in the scheduler's cache without its security descriptor: the
  // system's own list of tasks leaves it out, while the task still runs.
  bool hidden = false;
  if (const TRegKey tree = OpenRegKey(kRegLocalMachine, std::string(kTaskCacheKey) + "\\Tree" + taskPath,
                                      KEY_READ | RegViewAccess(native)))
    hidden = !RegValueExists(tree.get(), "SD");
  std::vector<std::reference_wrapper<TUnitInfo>> items;
  for (const TTaskAction& action : task.Actions) {
    TUnitInfo& item = add();
    if (action.IsExec) {
      // An action that names no program stands for the task's file.
      item.CommandLine = action.Exec.Command.empty() ? "\"" + path + "\"" : ExecCommandLine(action.Exec);
      item.FileName = LowerCaseAscii(action.Exec.Command.empty() ? path : item.CommandLine);
    } else {
      ResolveHookClass(walk, at, action.Com.ClassId, item);
    }
    if (!task.Enabled) item.Disabled = kDisabledTask;
    if (hidden) item.Flags = kHiddenTask;
    item.Details = TaskDetails(task);
    items.push_back(item);
  }
  // A file that is no task whole is listed, never left out: by what it could
  // be read of, or as the file itself.
  if (!error.empty()) {
    if (items.empty()) {
      TUnitInfo& item = add();
      item.CommandLine = "\"" + path + "\"";
      item.FileName = LowerCaseAscii(path);
      items.push_back(item);
    }
    for (TUnitInfo& item : items) NoteUnreadable(collector, item, path, error);
  }
}

void ReadTaskFolder(TPlaceWalk& walk, const std::string& folder, const std::string& taskFolder, int depth,
                    std::size_t& files) {
  WIN32_FIND_DATAW found;
  const std::wstring pattern = Utf8ToWide(WithTrailingSeparator(folder) + "*");
  const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      NoteSkipped(walk.Collector(), folder, "Failed to list the folder: " + SystemErrorText(error));
    return;
  }
  const TFindHandle owner(find);
  std::vector<std::string> subfolders;
  do {
    const std::string name = WideToUtf8(found.cFileName);
    if (name == "." || name == "..") continue;
    const std::string path = WithTrailingSeparator(folder) + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      subfolders.push_back(name);
      continue;
    }
    if (++files > kMaxTaskFiles) {
      NoteSkipped(walk.Collector(), folder, "More task files than are read: the rest of the folder is not read");
      return;
    }
    ReadTask(walk, path, taskFolder + "\\" + name);
  } while (FindNextFileW(find, &found));
  for (const std::string& name : subfolders) {
    const std::string path = WithTrailingSeparator(folder) + name;
    if (depth >= kMaxTaskFolderDepth) {
      NoteSkipped(walk.Collector(), path, "Folders nested deeper than are read");
      continue;
    }
    ReadTaskFolder(walk, path, taskFolder + "\\" + name, depth + 1, files);
  }
}

}  // namespace

std::string TasksFolder() {
  {
    const std::lock_guard lock(overrideMutex);
    if (overridden) return *overridden;
  }
  const TPathSystem& system = ThisPathSystem();
  return FileInView(system.windowsDir + "\\System32\\Tasks", SystemRegViews().front(), system);
}

void OverrideTasksFolder(std::optional<std::string> folder) {
  const std::lock_guard lock(overrideMutex);
  overridden = std::move(folder);
}

void CollectScheduledTaskPlace(TPlaceWalk& walk) {
  std::size_t files = 0;
  ReadTaskFolder(walk, TasksFolder(), "", 0, files);
}
