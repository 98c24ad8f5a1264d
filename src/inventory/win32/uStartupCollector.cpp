#include "inventory/win32/uStartupCollector.h"

#include "inventory/uStartupApproved.h"
#include "inventory/win32/uActiveSetupPlace.h"
#include "inventory/win32/uDebuggerPlaces.h"
#include "inventory/win32/uDllListPlaces.h"
#include "inventory/win32/uLoadedUsers.h"
#include "inventory/win32/uPlaceWalk.h"
#include "inventory/win32/uRunPlaces.h"
#include "inventory/win32/uScheduledTaskPlace.h"
#include "inventory/win32/uShellExtensionPlaces.h"
#include "inventory/win32/uStartupFolderPlace.h"
#include "inventory/win32/uTolerantRead.h"
#include "inventory/win32/uWinlogonPlaces.h"
#include "util/win32/uRegViewAccess.h"
#include "util/uText.h"
#include "util/win32/uRegistry.h"

namespace {

constexpr char kRunKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRunOnceKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

bool EndsWithRunOnce(const std::string& path) {
  constexpr std::string_view once = "\\RunOnce";
  return path.size() >= once.size() &&
         EqualsIgnoringAsciiCase(std::string_view(path).substr(path.size() - once.size()), once);
}

}  // namespace

void TStartupCollection::Collect() {
  Clear();
  for (const TRegRoot root : {kRegCurrentUser, kRegLocalMachine}) {
    for (const char* path : {kRunKey, kRunOnceKey}) {
      // Each view that has its own key gives its own items.
      for (const TViewKey& key : OpenKeyInViews(root, path, *this)) ReadRunValues(key.Key.get(), root, path, key.View);
    }
  }
  // Every other loaded user's keys start that user's programs as the current
  // user's do; their items name the user.
  std::vector<TLoadedUser> users = OtherLoadedUsers(*this);
  for (const TLoadedUser& user : users) {
    for (const char* path : {kRunKey, kRunOnceKey}) {
      const std::string inHive = "\\" + user.Hive + path;
      for (const TViewKey& key : OpenKeyInViews(kRegUsers, inHive, *this)) {
        const int first = Count();
        ReadRunValues(key.Key.get(), kRegUsers, inHive, key.View);
        for (int i = first; i < Count(); ++i) Items(i).User = user.Account;
      }
    }
  }
  ApplyStartupApproved();
  // The other places where programs start themselves, each read by its own unit.
  TPlaceWalk walk(*this, std::move(users));
  CollectRunPlaces(walk);
  CollectWinlogonPlaces(walk);
  CollectDebuggerPlaces(walk);
  CollectDllListPlaces(walk);
  CollectActiveSetupPlace(walk);
  CollectShellExtensionPlaces(walk);
  CollectStartupFolderPlace(walk);
  CollectScheduledTaskPlace(walk);
}

void TStartupCollection::ApplyStartupApproved() {
  // The marks lie in the native view; the 32-bit view's Run has its own key there.
  const TRegView native = SystemRegViews().front();
  for (int i = 0; i < Count(); ++i) {
    TUnitInfo& item = Items(i);
    if (item.Place != TPlaceId::Run || !item.ReadError.empty()) continue;
    const std::string marks = StartupApprovedKeyOf(item.RegKey, item.View);
    if (marks.empty()) continue;
    const TRegKey key = OpenRegKey(item.RootKey, marks, KEY_READ | RegViewAccess(native));
    if (!key || !RegValueExists(key.get(), item.Name)) continue;
    try {
      const std::vector<std::uint8_t> data = ReadRegBinary(key.get(), item.Name);
      if (MarksDisabled(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())))
        item.Disabled = kDisabledByUser;
    } catch (const std::exception&) {
      // A mark of another type marks nothing: the item stays in force.
    }
  }
}

bool TStartupCollection::ReadRunKey(TRegRoot root, const std::string& path, TRegView view) {
  // A key that is there but does not open is noted, not read as empty.
  const TRegKey key = OpenKeyOrSkip(root, path, *this, view).Key;
  if (!key) return false;
  ReadRunValues(key.get(), root, path, view);
  return true;
}

void TStartupCollection::ReadRunValues(HKEY key, TRegRoot root, const std::string& path, TRegView view) {
  const std::string place = RegPlaceName(root, path, view);
  // Each value's name and text come in one call to the registry.
  for (TRegTextValue& value : TextValuesOrSkip(key, place, *this)) {
    TUnitInfo& item = Add();
    item.Kind = ukStartup;
    item.Name = std::move(value.Name);
    item.RootKey = root;
    item.RegKey = path;
    item.View = view;
    item.Place = EndsWithRunOnce(path) ? TPlaceId::RunOnce : TPlaceId::Run;
    item.ValueName = item.Name;
    item.CommandLine = value.Text;
    // A value that is not text keeps its item, without a command line and
    // marked as not read; the walk goes on with the next value.
    if (!value.Error.empty()) NoteUnreadable(*this, item, place, value.Error);
    item.FileName = LowerCaseAscii(value.Text);
  }
}

TStartupCollection& StartupCollection() {
  static TStartupCollection collection;
  return collection;
}
