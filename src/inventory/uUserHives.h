#pragma once
// The users whose registry hives are loaded besides the current user's: the
// keys under HKEY_USERS. A signed-in user's Run keys and classes start and
// load programs as the current user's do; a reader that looked only at
// HKEY_CURRENT_USER would miss every other user's.
#include <string>
#include <string_view>
#include <vector>

#include "inventory/uCollector.h"

// The hives to read from the names HKEY_USERS lists, in their order: every
// user's own hive ("S-1-5-21-...", ".DEFAULT", the service accounts), not the
// classes hives beside them ("<SID>_Classes", read as that user's classes),
// and not the current user's (read as HKEY_CURRENT_USER). Names compare
// without regard to case.
std::vector<std::string> OtherUserHives(const std::vector<std::string>& listed, std::string_view currentUser);

// The classes hive of a user's hive ("S-1-5-21-..._Classes").
std::string ClassesHiveOf(std::string_view userHive);

// Where a class item's registration lives: below HKEY_CLASSES_ROOT (Path
// empty), or in another user's classes hive (HKEY_USERS, Path
// "\\S-1-5-21-..._Classes"), as its RootKey and RegKey record it. The class key
// is Path + "\\CLSID\\" + its class id.
struct TClassRoot {
  TRegRoot Root;
  std::string Path;
};
TClassRoot ClassRootOf(const TUnitInfo& item);
