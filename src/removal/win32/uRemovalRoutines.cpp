#include "removal/win32/uRemovalRoutines.h"

#include <shellapi.h>

#include <algorithm>

#include "inventory/uAutostartPlaces.h"
#include "inventory/uUserHives.h"
#include "inventory/uValueList.h"
#include "inventory/win32/uScheduledTaskPlace.h"
#include "inventory/win32/uService.h"
#include "removal/uMalwareCollector.h"
#include "removal/win32/uProcessControl.h"
#include "removal/win32/uQuarantineStore.h"
#include "removal/win32/uServerFileFacts.h"
#include "util/uCommandLine.h"
#include "util/uErrors.h"
#include "util/uText.h"
#include "util/uUtils.h"
#include "util/win32/uHandles.h"
#include "util/win32/uRegViewAccess.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uSystemDirs.h"
#include "util/win32/uWideText.h"

namespace {

constexpr char kRestartNotice[] = "Please restart your computer for applying changes.";
// The system's program that unregisters a server, run from the system folder of the item's view.
constexpr char kRegistrationTool[] = "regsvr32.exe";

std::string FileOutcome(TFileDeletion deletion) {
  switch (deletion) {
    case TFileDeletion::Deleted: return "removed, file deleted";
    case TFileDeletion::AtRestart: return "removed, file deleted at restart";
    case TFileDeletion::Failed: break;
  }
  return "not removed: the file could not be deleted";
}

DWORD AttributesOf(const std::string& fileName) { return GetFileAttributesW(Utf8ToWide(fileName).c_str()); }

// Anything of that name, a folder included: a name that stays is not deleted.
bool NameIsThere(const std::string& fileName) { return AttributesOf(fileName) != INVALID_FILE_ATTRIBUTES; }

// A file, not a folder: a class whose server path names a folder has no file to remove.
bool FileIsThere(const std::string& fileName) {
  const DWORD attributes = AttributesOf(fileName);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The file an item's path names in the item's registry view, by the path this
// process opens it: a removal deletes exactly the file the scan listed.
std::string ItemFile(const TUnitInfo& item) { return FileInView(item.FileName, item.View, ThisPathSystem()); }

// The engine's routines raise nothing through the window's handlers: a system
// error inside a removal makes it fail, as an error raised on the way would.
template <typename F>
bool Guarded(std::string& outcome, F&& routine) {
  try {
    return routine();
  } catch (const ENbError& error) {
    outcome = std::string("not removed: ") + error.what();
    return false;
  }
}

constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";
// Where a browser helper object is hooked into the browser (and the shell),
// one key per class id, below HKEY_LOCAL_MACHINE.
constexpr char kHelperObjectsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";

// Takes the quarantine copy a removal needs before it acts; true when there is
// none to take or it was taken. On failure the outcome and the notice say why.
template <typename F>
bool Quarantined(const TRemovalContext& context, const char* removal, const TUnitInfo& item, std::string& outcome,
                 F&& save) {
  if (context.QuarantineDir.empty()) return true;
  TQuarantineWriter writer(context.QuarantineDir, removal, item, context.QuarantineCap, context.KeyPlace);
  if (save(writer) && writer.Commit()) return true;
  outcome = "not removed: no quarantine copy (" + writer.Error() + ")";
  if (context.Notice)
    context.Notice("\"" + item.Name + "\" was not removed: its quarantine copy could not be made (" + writer.Error() +
                   ").");
  return false;
}

// Keys of the class root's own structure: a ProgID or type library value
// naming one of them is not a key of this server.
constexpr const char* kClassRootStructure[] = {"CLSID", "TypeLib", "Interface", "AppID", "*", "Directory", "Folder"};

bool IsClassRootStructure(const std::string& name) {
  for (const char* reserved : kClassRootStructure)
    if (LowerCaseAscii(name) == LowerCaseAscii(reserved)) return true;
  return false;
}

// The default value of a key below a class root in a view, or empty. A value
// of another type names no key: the saving goes on without it, the class key
// itself is saved whole.
std::string ClassRootDefault(const TClassRoot& root, const std::string& path, TRegView view) {
  TRegKey key = OpenRegKey(root.Root, root.Path + "\\" + path, KEY_READ | RegViewAccess(view));
  if (!key) return {};
  try {
    return ReadRegString(key.get(), "");
  } catch (const ENbError&) {
    return {};
  }
}

bool IsCompanionName(const std::string& name) { return IsOneKeyName(name) && !IsClassRootStructure(name); }

// A server's file and class key with the keys its unregistration deletes
// besides; for a helper object also the key that hooks it into the browser
// (its own unregistration deletes that one too).
bool SaveServer(TQuarantineWriter& writer, const TUnitInfo& item) {
  if (!writer.SaveFile(ItemFile(item))) return false;
  if (IsOneKeyName(item.CLSID)) {
    const TClassRoot root = ClassRootOf(item);
    if (!writer.SaveKeyTree(root.Root, root.Path + "\\CLSID\\" + item.CLSID)) return false;
    for (const std::string& key : ServerCompanionKeys(item.CLSID, item.View, root))
      if (!writer.SaveKeyTree(root.Root, root.Path + "\\" + key)) return false;
    if (item.Kind == ukBHO && !writer.SaveKeyTree(kRegLocalMachine, kHelperObjectsKey + item.CLSID)) return false;
  }
  return item.Kind != ukBHO || item.RegKey.empty() || writer.SaveKeyTree(item.RootKey, item.RegKey);
}

// Whether the removal may unregister and delete the item's server file, asked
// at the moment of the removal: in Remove All Threats, of two threats served by
// one library the first leaves the file to the second, which takes it.
TServerFileGuard GuardOf(const TUnitInfo& item, const std::string& file, const TRemovalContext& context) {
  const TServerFileFacts facts =
      context.ServerFileFacts ? context.ServerFileFacts(item, file) : SystemServerFileFacts(item, file);
  return GuardServerFile(item, facts, {});
}

// Only the item's own keys, for a server file that stays: its class key, the
// ProgID keys that name the class back (not its type library, which the
// library's other classes may share) and, for a helper object, the key that
// hooks it into the browser. True when its class key or hook is gone.
bool DeleteOwnKeys(const TUnitInfo& item) {
  if (!IsOneKeyName(item.CLSID)) return false;
  const TClassRoot root = ClassRootOf(item);
  const REGSAM inView = RegViewAccess(item.View);
  std::vector<std::string> progIds;
  for (const std::string& key : ServerCompanionKeys(item.CLSID, item.View, root))
    if (key.rfind("TypeLib\\", 0) != 0) progIds.push_back(key);
  bool deleted = DeleteCLSIDKey(item.CLSID, item.View, root);
  if (TRegKey classes = OpenRegKey(root.Root, root.Path, kRegFullAccess | inView)) {
    for (const std::string& progId : progIds) DeleteRegKeyTree(classes.get(), progId, inView);
  }
  if (item.Kind == ukBHO) {
    if (TRegKey hooks = OpenRegKey(kRegLocalMachine, kHelperObjectsKey, kRegFullAccess | inView)) {
      deleted = DeleteRegKeyTree(hooks.get(), item.CLSID, inView) || deleted;
    }
  }
  return deleted;
}

}  // namespace

bool IsOneKeyName(const std::string& classId) {
  return !classId.empty() && classId.find('\\') == std::string::npos;
}

std::vector<std::string> ServerCompanionKeys(const std::string& classId, TRegView view, const TClassRoot& root) {
  std::vector<std::string> keys;
  if (!IsOneKeyName(classId)) return keys;
  const std::string classKey = "CLSID\\" + classId;
  for (const char* progIdKey : {"\\ProgID", "\\VersionIndependentProgID"}) {
    const std::string progId = ClassRootDefault(root, classKey + progIdKey, view);
    if (!IsCompanionName(progId)) continue;
    if (!EqualsIgnoringAsciiCase(ClassRootDefault(root, progId + "\\CLSID", view), classId)) continue;  // another's
    if (std::find(keys.begin(), keys.end(), progId) == keys.end()) keys.push_back(progId);
  }
  const std::string library = ClassRootDefault(root, classKey + "\\TypeLib", view);
  if (IsOneKeyName(library)) keys.push_back("TypeLib\\" + library);
  return keys;
}

bool UnregisterServer(const std::string& fileName, TRegView view) {
  // The tool of the view's bitness, handed the file by a path it can open
  // itself: a 32-bit tool handed a 64-bit server starts the 64-bit one with
  // the same path, which could not follow Sysnative.
  const TPathSystem& here = ThisPathSystem();
  const std::wstring tool = Utf8ToWide(SystemProgramInView(kRegistrationTool, view, here));
  const std::string file = FileInView(fileName, view, ViewProgramPaths(view, here));
  // Quoted: unquoted, a path with a blank reaches the tool as two arguments.
  const std::wstring parameters = L"-u /s \"" + Utf8ToWide(file) + L"\"";
  SHELLEXECUTEINFOW run{};
  run.cbSize = sizeof run;
  run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  run.lpVerb = L"open";
  run.lpFile = tool.c_str();
  run.lpParameters = parameters.c_str();
  run.lpDirectory = L"";
  run.nShow = SW_HIDE;
  if (!ShellExecuteExW(&run)) return false;
  TKernelHandle process(run.hProcess);
  if (!process) return true;  // started through another process: nothing to wait for
  return WaitForSingleObject(process.get(), kUnregisterServerWaitMs) == WAIT_OBJECT_0;
}

TFileDeletion DeleteServerFile(const std::string& fileName) {
  const std::wstring path = Utf8ToWide(fileName);
  if (DeleteFileW(path.c_str()) || !NameIsThere(fileName)) return TFileDeletion::Deleted;
  if (!FileIsThere(fileName)) return TFileDeletion::Failed;  // a folder is never scheduled for deletion
  if (MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return TFileDeletion::AtRestart;
  return TFileDeletion::Failed;
}

bool DeleteCLSIDKey(const std::string& classId, TRegView view, const TClassRoot& root) {
  if (!IsOneKeyName(classId)) return false;
  const REGSAM inView = RegViewAccess(view);
  TRegKey classes = OpenRegKey(root.Root, root.Path + "\\CLSID", kRegFullAccess | inView);
  if (!classes) return false;
  return DeleteRegKeyTree(classes.get(), classId, inView);
}

namespace {

// The places whose program may still be running from this start: it is
// closed before its value goes. Never Winlogon's (its shell is the user's
// desktop) nor a debugger's or a library's.
bool ClosesItsProcess(TPlaceId place) {
  switch (place) {
    case TPlaceId::None:
    case TPlaceId::Run:
    case TPlaceId::RunOnce:
    case TPlaceId::RunOnceEx:
    case TPlaceId::RunServices:
    case TPlaceId::RunServicesOnce:
    case TPlaceId::PoliciesRun: return true;
    default: return false;
  }
}

// The item's value: deleted in the item's own view (a value of the same name
// in the other view stays).
bool DeleteItemValue(const TUnitInfo& item, const std::string& valueName, std::string& outcome) {
  TRegKey key = OpenRegKey(item.RootKey, item.RegKey, kRegFullAccess | RegViewAccess(item.View));
  if (!key) {
    outcome = "not removed: its key is gone";
    return false;
  }
  if (DeleteRegValue(key.get(), valueName)) return true;
  // A value that stays (no right to delete it) is not reported removed.
  outcome = "not removed: the value could not be deleted";
  return false;
}

constexpr char kEntryGone[] = "not removed: its entry is no longer in the value";

bool EntryIsThere(const TUnitInfo& item, const std::string& valueName) {
  TRegKey key = OpenRegKey(item.RootKey, item.RegKey, KEY_READ | RegViewAccess(item.View));
  if (!key) return false;
  const std::vector<TListEntry> entries =
      SplitValueList(ReadRegString(key.get(), valueName), AutostartPlace(item.Place).Separators);
  const std::string wanted = TrimText(item.CommandLine);
  return std::any_of(entries.begin(), entries.end(),
                     [&](const TListEntry& entry) { return EqualsIgnoringAsciiCase(entry.Text, wanted); });
}

// The item's entry taken out of its list value; the other entries stay, and
// where only Windows' own is left the value is Windows' default again.
bool DeleteItemEntry(const TUnitInfo& item, const std::string& valueName, std::string& outcome) {
  TRegKey key = OpenRegKey(item.RootKey, item.RegKey, kRegFullAccess | RegViewAccess(item.View));
  const std::optional<DWORD> type = key ? RegValueType(key.get(), valueName) : std::nullopt;
  if (!type || (*type != REG_SZ && *type != REG_EXPAND_SZ)) {
    outcome = "not removed: its value is gone or no longer text";
    return false;
  }
  const TAutostartPlace& place = AutostartPlace(item.Place);
  const std::string defaultText = ListDefault(place, item.RootKey, GetWindowsDir() + "\\system32");
  const TListEdit edit = RemoveListEntry(ReadRegString(key.get(), valueName), item.CommandLine, place.Separators,
                                         defaultText, item.RootKey != kRegLocalMachine);
  if (!edit.Found) {
    outcome = kEntryGone;
    return false;
  }
  const bool done =
      edit.DeleteValue ? DeleteRegValue(key.get(), valueName) : WriteRegText(key.get(), valueName, edit.Text, *type);
  if (!done) outcome = "not removed: the value could not be changed";
  return done;
}

// The item's own key (a notification package's, a handler's) with its subtree.
bool DeleteItemKey(const TUnitInfo& item, std::string& outcome) {
  const std::size_t cut = item.RegKey.rfind('\\');
  const std::string name = cut == std::string::npos ? std::string() : item.RegKey.substr(cut + 1);
  const REGSAM inView = RegViewAccess(item.View);
  TRegKey parent =
      name.empty() ? TRegKey() : OpenRegKey(item.RootKey, item.RegKey.substr(0, cut), kRegFullAccess | inView);
  if (parent && DeleteRegKeyTree(parent.get(), name, inView)) return true;
  outcome = "not removed: its key could not be deleted";
  return false;
}

// The file that is the item (a Startup folder's shortcut or program), copied
// and deleted; a shortcut's target is never touched through it.
bool RemoveEntryFile(TUnitInfo& item, std::string& outcome, const TRemovalContext& context) {
  if (item.EntryFile.empty()) {
    outcome = "not removed: it names no file";
    return false;
  }
  return Guarded(outcome, [&] {
    if (!FileIsThere(item.EntryFile)) {
      outcome = "not removed: its file is gone";
      return false;
    }
    if (!Quarantined(context, "Startup", item, outcome,
                     [&](TQuarantineWriter& writer) { return writer.SaveFile(item.EntryFile); }))
      return false;
    if (DeleteFileW(Utf8ToWide(item.EntryFile).c_str())) return true;
    outcome = "not removed: the file could not be deleted";
    return false;
  });
}

// The scheduler's cache keys of a task: its key in the tree, named by the
// task's path, then the keys named by the Id that key holds.
constexpr const char* kTaskIdKeys[] = {"Tasks", "Boot", "Logon", "Plain", "Maintenance"};

// Whether a task's path names one key path of the tree: "\folder\name", each
// part a plain name.
bool IsTaskPath(const std::string& path) {
  if (path.size() < 2 || path.front() != '\\') return false;
  for (const std::string& part : SplitString('\\', path.substr(1)))
    if (part.empty() || part == "." || part == "..") return false;
  return true;
}

std::vector<std::string> TaskCacheKeys(const TUnitInfo& item) {
  std::vector<std::string> keys = {std::string(kTaskCacheKey) + "\\Tree" + item.Name};
  const TRegKey tree = OpenRegKey(kRegLocalMachine, keys.front(), KEY_READ | RegViewAccess(item.View));
  std::string id;
  if (tree) {
    try {
      id = ReadRegString(tree.get(), "Id");
    } catch (const ENbError&) {
    }
  }
  if (IsOneKeyName(id))
    for (const char* kind : kTaskIdKeys) keys.push_back(std::string(kTaskCacheKey) + "\\" + kind + "\\" + id);
  return keys;
}

// A task: its file and its keys of the scheduler's cache, copied and deleted.
// Every action of the task goes with it.
bool RemoveTask(TUnitInfo& item, std::string& outcome, const TRemovalContext& context) {
  if (item.EntryFile.empty() || !IsTaskPath(item.Name)) {
    outcome = "not removed: it names no task file";
    return false;
  }
  return Guarded(outcome, [&] {
    if (!FileIsThere(item.EntryFile)) {
      outcome = "not removed: its task file is gone";
      return false;
    }
    const std::vector<std::string> keys = TaskCacheKeys(item);
    if (!Quarantined(context, "Task", item, outcome, [&](TQuarantineWriter& writer) {
          if (!writer.SaveFile(item.EntryFile)) return false;
          for (const std::string& key : keys)
            if (!writer.SaveKeyTree(kRegLocalMachine, key)) return false;
          return true;
        }))
      return false;
    if (!DeleteFileW(Utf8ToWide(item.EntryFile).c_str())) {
      outcome = "not removed: the task file could not be deleted";
      return false;
    }
    const REGSAM inView = RegViewAccess(item.View);
    for (const std::string& key : keys) {
      const std::size_t cut = key.rfind('\\');
      if (TRegKey parent = OpenRegKey(kRegLocalMachine, key.substr(0, cut), kRegFullAccess | inView))
        DeleteRegKeyTree(parent.get(), key.substr(cut + 1), inView);
    }
    outcome = "removed, task deleted";
    return true;
  });
}

}  // namespace

bool RemoveStartupItem(TUnitInfo& item, std::string& outcome, const TRemovalContext& context) {
  if (item.Kind != ukStartup) return false;
  const TPlaceRemoval removal = AutostartPlace(item.Place).Removal;
  if (removal == TPlaceRemoval::File) return RemoveEntryFile(item, outcome, context);
  if (removal == TPlaceRemoval::Task) return RemoveTask(item, outcome, context);
  const bool wholeKey = removal == TPlaceRemoval::Key;
  // Items read before places were told apart are values named as the item.
  const std::string valueName = item.ValueName.empty() ? item.Name : item.ValueName;
  // The registry's wide calls end a name at its first zero: such a value
  // would be saved and deleted as the value its name begins with, another one.
  if (!wholeKey && valueName.find('\0') != std::string::npos) {
    outcome = "not removed: its name holds a zero character";
    return false;
  }
  return Guarded(outcome, [&] {
    // An entry that is no longer in its list is not there to remove: nothing is copied or changed.
    if (removal == TPlaceRemoval::ListEntry && !EntryIsThere(item, valueName)) {
      outcome = kEntryGone;
      return false;
    }
    if (!Quarantined(context, "Startup", item, outcome, [&](TQuarantineWriter& writer) {
          return wholeKey ? writer.SaveKeyTree(item.RootKey, item.RegKey)
                          : writer.SaveValue(item.RootKey, item.RegKey, valueName);
        }))
      return false;
    // What it started goes first; failures here do not stop the removal.
    if (ClosesItsProcess(item.Place)) CloseProcessOfFile(NativeFileName(item.FileName, item.View, ThisPathSystem()));
    switch (removal) {
      case TPlaceRemoval::Key: return DeleteItemKey(item, outcome);
      case TPlaceRemoval::ListEntry: return DeleteItemEntry(item, valueName, outcome);
      case TPlaceRemoval::Value:
      case TPlaceRemoval::Kind:
      case TPlaceRemoval::File:
      case TPlaceRemoval::Task: break;
    }
    return DeleteItemValue(item, valueName, outcome);
  });
}

bool RemoveActiveXItem(TUnitInfo& item, std::string& outcome, const TRemovalContext& context) {
  if (item.Kind != ukActiveX) return false;
  return Guarded(outcome, [&] {
    if (!Quarantined(context, "ActiveX", item, outcome,
                     [&item](TQuarantineWriter& writer) { return SaveServer(writer, item); }))
      return false;
    const std::string file = ItemFile(item);
    if (!item.FileName.empty() && FileIsThere(file)) {
      // A file Windows protects, or that other registrations use, stays, and
      // so does every registration its unregistration would take with it.
      const TServerFileGuard guard = GuardOf(item, file, context);
      if (!guard.MayTouchFile) {
        const bool deleted = DeleteOwnKeys(item);
        outcome = deleted ? guard.Outcome : "not removed: no class key to delete";
        return deleted;
      }
      // The class registration goes with the server's own unregistration.
      UnregisterServer(item.FileName, item.View);
      const TFileDeletion deletion = DeleteServerFile(file);
      outcome = FileOutcome(deletion);
      return deletion != TFileDeletion::Failed;
    }
    const bool deleted = DeleteCLSIDKey(item.CLSID, item.View, ClassRootOf(item));
    outcome = deleted ? "removed, class key deleted" : "not removed: no class key to delete";
    return deleted;
  });
}

bool RemoveBHOItem(TUnitInfo& item, std::string& outcome, const TRemovalContext& context) {
  if (item.Kind != ukBHO) return false;
  return Guarded(outcome, [&] {
    if (!Quarantined(context, "BHO", item, outcome,
                     [&item](TQuarantineWriter& writer) { return SaveServer(writer, item); }))
      return false;
    if (FileIsThere(ItemFile(item))) {
      const TServerFileGuard guard = GuardOf(item, ItemFile(item), context);
      if (!guard.MayTouchFile) {
        const bool deleted = DeleteOwnKeys(item);
        outcome = deleted ? guard.Outcome : "not removed: its keys could not be deleted";
        return deleted;
      }
    }
    UnregisterServer(item.FileName, item.View);
    const TFileDeletion deletion = DeleteServerFile(ItemFile(item));
    outcome = FileOutcome(deletion);
    return deletion != TFileDeletion::Failed;
  });
}

bool RemoveServiceItem(TUnitInfo& item, std::string& outcome, const TRemovalContext& context) {
  if (item.Kind != ukService) return false;
  // The service's key holds its whole configuration.
  if (!Quarantined(context, "Service", item, outcome, [&item](TQuarantineWriter& writer) {
        return IsOneKeyName(item.Name) && writer.SaveKeyTree(kRegLocalMachine, kServicesKey + item.Name);
      }))
    return false;
  const bool stopped = StopService("", item.Name);
  DeleteServiceKey(item.Name);  // "Cannot create file ..." reaches the caller
  if (!stopped) {
    if (context.Notice) context.Notice(kRestartNotice);
    outcome = "not removed: the service would not stop; its key is deleted";
  }
  return stopped;
}

void InstallRemovalRoutines(TMalwareCollector& collector, TRemovalContext context) {
  TMalwareCollector* engine = &collector;
  collector.RemoveStartup = [engine, context](TUnitInfo& item) {
    return RemoveStartupItem(item, engine->LastOutcome, context);
  };
  collector.RemoveActiveX = [engine, context](TUnitInfo& item) {
    return RemoveActiveXItem(item, engine->LastOutcome, context);
  };
  collector.RemoveBHO = [engine, context](TUnitInfo& item) { return RemoveBHOItem(item, engine->LastOutcome, context); };
  collector.RemoveService = [engine, context](TUnitInfo& item) {
    return RemoveServiceItem(item, engine->LastOutcome, context);
  };
  collector.CloseBrowsers = [] { CloseBrowsers(); };
  collector.CloseExplorer = [] { CloseExplorer(); };
  collector.StartExplorer = [] { StartExplorer(); };
}
