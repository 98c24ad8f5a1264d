#include "inventory/win32/uStartupCollector.h"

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
  TRegKey key = OpenRegKey(root, path);
  if (!key) return false;
  for (const std::string& name : RegValueNames(key.get())) {
    // Read before the item is added: a value that fails is not collected.
    std::string command = LowerCaseAscii(ReadRegString(key.get(), name));
    TUnitInfo& item = Add();
    item.Kind = ukStartup;
    item.Name = name;
    item.FileName = std::move(command);
    item.RootKey = root;
    item.RegKey = path;
  }
  return true;
}

TStartupCollection& StartupCollection() {
  static TStartupCollection collection;
  return collection;
}
