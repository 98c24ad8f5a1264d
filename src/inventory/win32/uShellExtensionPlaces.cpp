#include "inventory/win32/uShellExtensionPlaces.h"

#include "inventory/uUserHives.h"
#include "inventory/win32/uClassRegistration.h"
#include "inventory/win32/uTolerantRead.h"
#include "util/uText.h"
#include "util/win32/uRegistry.h"

namespace {

constexpr char kNotOneKey[] = "Its class id names no single class key";

// Another user's hooks name classes of that user's classes first; everyone
// else's those of HKEY_CLASSES_ROOT.
TClassRoot ClassRootOfKey(const TPlaceKey& key) {
  if (key.Root != kRegUsers) return {kRegClassesRoot, ""};
  const std::size_t end = key.Path.find('\\', 1);
  return {kRegUsers, "\\" + ClassesHiveOf(key.Path.substr(1, end == std::string::npos ? end : end - 1))};
}

}  // namespace

// A class that is not registered leaves the item without a file.
void ResolveHookClass(TPlaceWalk& walk, const TPlaceKey& key, const std::string& classId, TUnitInfo& item) {
  item.CLSID = classId;
  if (classId.empty()) return;
  if (classId.find('\\') != std::string::npos) {
    NoteUnreadable(walk.Collector(), item, key.Where, kNotOneKey);
    return;
  }
  TClassRoot root = ClassRootOfKey(key);
  for (int attempt = 0; attempt < 2; ++attempt) {
    TUnitInfo server;
    server.RootKey = root.Root;
    server.RegKey = root.Path;
    server.View = key.View;
    const TRegKey classes = OpenKeyOrSkip(root.Root, root.Path + kClassesKey, walk.Collector(), key.View).Key;
    if (classes && ReadClassRegistration(classes.get(), classId, TServerFallback::None, nullptr, walk.Collector(),
                                         server)) {
      item.FileName = LowerCaseAscii(server.FileName);
      item.CommandLine = server.FileName;
      if (!server.ReadError.empty()) item.ReadError = server.ReadError;
      if (item.Name.empty()) item.Name = server.Name;
      return;
    }
    if (!server.ReadError.empty()) {
      item.ReadError = server.ReadError;
      return;
    }
    if (root.Root != kRegUsers) return;
    root = {kRegClassesRoot, ""};
  }
}

namespace {

// A value per class: its name is the hook's, its data the class id
// (ShellServiceObjectDelayLoad), or its name is the class id and its data a
// description (ShellExecuteHooks, SharedTaskScheduler).
void ReadClassValues(TPlaceWalk& walk, const TPlaceKey& key, bool nameIsClass) {
  for (TRegTextValue& value : TextValuesOrSkip(key.Key, key.Where, walk.Collector())) {
    if (nameIsClass && value.Name.empty()) continue;
    TUnitInfo& item = walk.AddItem(key, nameIsClass ? value.Text : value.Name, value.Name, "");
    // A description that is not text does not matter; a class id that is not does.
    if (!value.Error.empty() && !nameIsClass) {
      NoteUnreadable(walk.Collector(), item, key.Where, value.Error);
      continue;
    }
    ResolveHookClass(walk, key, nameIsClass ? value.Name : value.Text, item);
    if (item.Name.empty()) item.Name = item.CLSID;
  }
}

// A key per class: its name is the hook's, its unnamed value the class id
// (or, where that is empty, the key's name is).
void ReadClassKeys(TPlaceWalk& walk, const TPlaceKey& key) {
  walk.ForEachSubKey(key, [&](const TPlaceKey& hook, const std::string& name) {
    TUnitInfo& item = walk.AddItem(hook, name, "", "");
    const std::string classId =
        ReadStringOrSkip(hook.Key, "", hook.Where, walk.Collector(), item).value_or("");
    if (!item.ReadError.empty()) return;
    ResolveHookClass(walk, hook, classId.empty() && !name.empty() && name.front() == '{' ? name : classId, item);
  });
}

}  // namespace

void CollectShellExtensionPlaces(TPlaceWalk& walk) {
  walk.ForEachKey(TPlaceId::ShellServiceObjectDelayLoad,
                  [&](const TPlaceKey& key) { ReadClassValues(walk, key, false); });
  for (const TPlaceId id : {TPlaceId::ShellExecuteHooks, TPlaceId::SharedTaskScheduler})
    walk.ForEachKey(id, [&](const TPlaceKey& key) { ReadClassValues(walk, key, true); });
  for (const TPlaceId id : {TPlaceId::ShellIconOverlay, TPlaceId::ContextMenuHandler})
    walk.ForEachKey(id, [&](const TPlaceKey& key) { ReadClassKeys(walk, key); });
}
