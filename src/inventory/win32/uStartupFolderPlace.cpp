/*
 * Turns every file in the Startup folders into a startup item. StartupFolders gives the folders: a
 * test's override, taken under a mutex, or else the current user's, the common one and each loaded
 * user's folder as that user's hive names it. CollectStartupFolderPlace enters a COM apartment,
 * skips folders it has already read and passes each remaining one to ReadFolder. ReadFolder lists
 * the files and reads each .lnk for the command it starts. It then applies the StartupApproved
 * marks from the native registry view.
 */
#include "inventory/win32/uStartupFolderPlace.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <mutex>

#include "inventory/uStartupApproved.h"
#include "inventory/win32/uShortcut.h"
#include "inventory/win32/uTolerantRead.h"
#include "util/uText.h"
#include "util/uUtils.h"
#include "util/win32/uComObject.h"
#include "util/win32/uHandles.h"
#include "util/win32/uRegViewAccess.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uSystemError.h"
#include "util/win32/uWideText.h"

namespace {

constexpr char kShellFolders[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr char kShortcutExtension[] = ".lnk";

// A folder the system knows by its id; empty when it has none.
std::string KnownFolder(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  // KF_FLAG_DONT_VERIFY returns the path even when the folder does not exist. ReadFolder then
  // finds the folder missing and adds no note.
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
  std::string folder = SUCCEEDED(result) && path ? WideToUtf8(path) : std::string();
  CoTaskMemFree(path);  // also on failure, as the call asks
  return folder;
}

// Guards overridden. nullopt means the system's folders are used; an empty vector means no folder
// is read.
std::mutex overrideMutex;
std::optional<std::vector<TStartupFolder>> overridden;

}  // namespace

std::string UsersStartupFolder(const std::string& hive) {
  // Reads under HKEY_USERS at "\<hive>\Software\...\Shell Folders". A missing key, or a Startup
  // value that does not read as a string, gives an empty path, which ReadFolder skips.
  const TRegKey folders = OpenRegKey(kRegUsers, "\\" + hive + kShellFolders, KEY_READ);
  if (!folders) return {};
  try {
    return ReadRegString(folders.get(), "Startup");
  } catch (const std::exception&) {
    return {};
  }
}

void OverrideStartupFolders(std::optional<std::vector<TStartupFolder>> folders) {
  const std::lock_guard lock(overrideMutex);
  overridden = std::move(folders);
}

std::vector<TStartupFolder> StartupFolders(const std::vector<TLoadedUser>& users) {
  {
    const std::lock_guard lock(overrideMutex);
    // Returns a copy of the override, so the caller uses it outside the lock.
    if (overridden) return *overridden;
  }
  // These two folders are marked through HKCU and HKLM, with no prefix and no user. Either path is
  // empty when the system gives none.
  std::vector<TStartupFolder> folders = {
      {KnownFolder(FOLDERID_Startup), kRegCurrentUser, "", ""},
      {KnownFolder(FOLDERID_CommonStartup), kRegLocalMachine, "", ""},
  };
  for (const TLoadedUser& user : users)
    folders.push_back({UsersStartupFolder(user.Hive), kRegUsers, "\\" + user.Hive, user.Account});
  return folders;
}

namespace {

// The items of one folder, in the system's order of its entries.
void ReadFolder(TPlaceWalk& walk, const TStartupFolder& folder) {
  TCollector& collector = walk.Collector();
  if (folder.Path.empty()) return;
  const std::string where = folder.Path;
  WIN32_FIND_DATAW found;
  const std::wstring pattern = Utf8ToWide(WithTrailingSeparator(folder.Path) + "*");
  const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  // Only a missing folder or path passes silently. Any other error, such as access denied, is
  // noted with the folder as its place.
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      NoteSkipped(collector, where, "Failed to list the folder: " + SystemErrorText(error));
    return;
  }
  const TFindHandle owner(find);
  // When the marks key is absent, marks is empty and every item stays enabled.
  const TRegKey marks = OpenRegKey(folder.MarksRoot, folder.MarksPrefix + "\\" + StartupFolderMarksKey(),
                                   KEY_READ | RegViewAccess(SystemRegViews().front()));
  do {
    // Directories, including . and .., give no item.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::string name = WideToUtf8(found.cFileName);
    if (EqualsIgnoringAsciiCase(name, "desktop.ini")) continue;
    const std::string path = WithTrailingSeparator(folder.Path) + name;
    TUnitInfo& item = collector.Add();
    item.Kind = ukStartup;
    item.Place = TPlaceId::StartupFolder;
    item.Name = name;
    item.EntryFile = path;
    item.User = folder.User;
    item.CommandLine = "\"" + path + "\"";
    const std::string_view extension(kShortcutExtension);
    // The name must be longer than ".lnk", so a file named exactly ".lnk" is taken as itself.
    if (name.size() > extension.size() &&
        EqualsIgnoringAsciiCase(std::string_view(name).substr(name.size() - extension.size()), extension)) {
      const TShortcut shortcut = ReadShortcut(path);
      // An unreadable shortcut, or one with an empty target, keeps its quoted own path as the
      // command line. Only the unreadable one is noted.
      if (!shortcut.Error.empty()) {
        NoteUnreadable(collector, item, path, shortcut.Error);
      } else if (!shortcut.Target.empty()) {
        item.CommandLine = ShortcutCommandLine(shortcut);
      }
    }
    // What stands for itself is its file; a shortcut's file is what it starts, found by the scan.
    item.FileName = LowerCaseAscii(item.CommandLine == "\"" + path + "\"" ? path : item.CommandLine);
    if (marks && RegValueExists(marks.get(), name)) {
      try {
        // A mark of another type throws. The throw is caught below and the item stays enabled.
        const std::vector<std::uint8_t> data = ReadRegBinary(marks.get(), name);
        if (MarksDisabled(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())))
          item.Disabled = kDisabledByUser;
      } catch (const std::exception&) {
      }
    }
  } while (FindNextFileW(find, &found));
}

}  // namespace

void CollectStartupFolderPlace(TPlaceWalk& walk) {
  // The shell's link object needs the thread in a COM apartment.
  const TComApartment apartment;
  // Folders come in order: the current user's, the common one, then each other loaded user's.
  const std::vector<TStartupFolder> folders = StartupFolders(walk.Users());
  // A folder two hives name (a service account's profile may be another's) is read once.
  std::vector<std::string> read;
  for (const TStartupFolder& folder : folders) {
    const std::string path = LowerCaseAscii(WithTrailingSeparator(folder.Path));
    if (std::find(read.begin(), read.end(), path) != read.end()) continue;
    read.push_back(path);
    ReadFolder(walk, folder);
  }
}
