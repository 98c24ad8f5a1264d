/*
 * Narrows HKEY_USERS' subkey names to the other users' own hives, and picks the root where a class
 * item's registration is read; hives are told apart by a "_Classes" suffix, compared without
 * regard to case.
 */
#include "inventory/uUserHives.h"

#include "util/uText.h"

namespace {

constexpr std::string_view kClassesSuffix = "_Classes";

bool IsClassesHive(std::string_view name) {
  // The name must be longer than the suffix, so a bare "_Classes" is kept as a user hive.
  return name.size() > kClassesSuffix.size() &&
         EqualsIgnoringAsciiCase(name.substr(name.size() - kClassesSuffix.size()), kClassesSuffix);
}

}  // namespace

std::vector<std::string> OtherUserHives(const std::vector<std::string>& listed, std::string_view currentUser) {
  std::vector<std::string> hives;
  for (const std::string& name : listed) {
    if (name.empty() || IsClassesHive(name)) continue;
    if (!currentUser.empty() && EqualsIgnoringAsciiCase(name, currentUser)) continue;
    hives.push_back(name);
  }
  return hives;
}

std::string ClassesHiveOf(std::string_view userHive) { return std::string(userHive) + std::string(kClassesSuffix); }

TClassRoot ClassRootOf(const TUnitInfo& item) {
  if (item.RootKey == kRegUsers && !item.RegKey.empty()) return {kRegUsers, item.RegKey};
  return {kRegClassesRoot, ""};
}
