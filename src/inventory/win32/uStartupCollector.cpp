#include "inventory/win32/uStartupCollector.h"

#include "inventory/win32/uTolerantRead.h"
#include "util/uText.h"
#include "util/win32/uRegistry.h"

namespace {

constexpr char kRunKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRunOnceKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

}  // namespace

void TStartupCollection::Collect() {
  Clear();
  ReadRunKey(kRegCurrentUser, kRunKey);
  ReadRunKey(kRegCurrentUser, kRunOnceKey);
  ReadRunKey(kRegLocalMachine, kRunKey);
  ReadRunKey(kRegLocalMachine, kRunOnceKey);
}

bool TStartupCollection::ReadRunKey(TRegRoot root, const std::string& path) {
  // A key that is there but does not open is noted, not read as empty.
  const TRegKey key = OpenKeyOrSkip(root, path, *this).Key;
  if (!key) return false;
  const std::string place = RegPlaceName(root, path);
  // Each value's name and text come in one call to the registry.
  for (TRegTextValue& value : TextValuesOrSkip(key.get(), place, *this)) {
    TUnitInfo& item = Add();
    item.Kind = ukStartup;
    item.Name = std::move(value.Name);
    item.RootKey = root;
    item.RegKey = path;
    // A value that is not text keeps its item, without a command line and
    // marked as not read; the walk goes on with the next value.
    if (!value.Error.empty()) NoteUnreadable(*this, item, place, value.Error);
    item.FileName = LowerCaseAscii(value.Text);
  }
  return true;
}

TStartupCollection& StartupCollection() {
  static TStartupCollection collection;
  return collection;
}
