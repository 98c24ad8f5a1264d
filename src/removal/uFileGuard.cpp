#include "removal/uFileGuard.h"

#include <algorithm>

#include "util/uText.h"

namespace {

bool IsClass(const TUnitInfo& item) { return item.Kind == ukActiveX || item.Kind == ukBHO; }

// An item of no particular view (a key the views share, or a 32-bit system) is
// the same key as the one of either view.
bool SameView(TRegView a, TRegView b) { return a == b || a == TRegView::Default || b == TRegView::Default; }

// How an outcome names another user of the file.
std::string UserText(const TUnitInfo& user) {
  switch (user.Kind) {
    case ukActiveX: return "class " + user.CLSID;
    case ukBHO: return "helper object " + user.CLSID;
    case ukService: return "service " + user.Name;
    case ukStartup: return "startup entry " + user.Name;
    default: break;
  }
  return user.Name;
}

}  // namespace

bool IsSameRegistration(const TUnitInfo& a, const TUnitInfo& b) {
  if (IsClass(a) && IsClass(b)) {
    return EqualsIgnoringAsciiCase(a.CLSID, b.CLSID) && SameView(a.View, b.View) && a.User == b.User;
  }
  return a.Kind == b.Kind && a.Name == b.Name && SamePlace(a, b);
}

TServerFileGuard GuardServerFile(const TUnitInfo& item, const TServerFileFacts& facts,
                                 std::span<const TUnitInfo> removedTogether) {
  if (facts.Protected) return {false, "removed its keys only: Windows protects its file"};
  std::vector<const TUnitInfo*> others;
  for (const TUnitInfo& user : facts.Users) {
    if (IsSameRegistration(user, item)) continue;
    const bool goesToo = std::any_of(removedTogether.begin(), removedTogether.end(),
                                     [&](const TUnitInfo& removed) { return IsSameRegistration(user, removed); });
    if (goesToo) continue;
    // One class read twice (a key the views share) is one user.
    const bool counted = std::any_of(others.begin(), others.end(),
                                     [&](const TUnitInfo* seen) { return IsSameRegistration(*seen, user); });
    if (!counted) others.push_back(&user);
  }
  if (others.empty()) return {};
  std::string outcome = "removed its keys only: its file also serves " + UserText(*others.front());
  if (others.size() > 1) outcome += " and " + std::to_string(others.size() - 1) + " more";
  return {false, outcome};
}
