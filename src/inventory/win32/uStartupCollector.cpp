#include "inventory/win32/uStartupCollector.h"

#include "inventory/win32/uLoadedUsers.h"
#include "inventory/win32/uTolerantRead.h"
#include "util/uText.h"
#include "util/win32/uRegistry.h"

namespace {

constexpr char kRunKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRunOnceKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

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
  for (const TLoadedUser& user : OtherLoadedUsers(*this)) {
    for (const char* path : {kRunKey, kRunOnceKey}) {
      const std::string inHive = "\\" + user.Hive + path;
      for (const TViewKey& key : OpenKeyInViews(kRegUsers, inHive, *this)) {
        const int first = Count();
        ReadRunValues(key.Key.get(), kRegUsers, inHive, key.View);
        for (int i = first; i < Count(); ++i) Items(i).User = user.Account;
      }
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
