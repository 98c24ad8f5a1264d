#pragma once
// Whether a removal may delete or unregister an item's server file. A file
// that Windows protects, or that other registrations still use (another class
// served by the same library, a helper object, a service, a startup entry), is
// never touched: unregistering it would take every class it serves with it,
// and deleting it would break the programs that use it. Then only the item's
// own keys go, and the outcome says what was left and why. A verdict is not
// changed by this: a Threat stays listed as a Threat. Where the file sits says
// nothing by itself: malware in System32 under a name of its own is removed.
#include <span>
#include <string>
#include <vector>

#include "inventory/uCollector.h"

// What the system says about the file a removal would delete or unregister.
struct TServerFileFacts {
  bool Protected = false;  // Windows protects it (system file protection)
  // Every registration the system knows that names the file, the item's own
  // among them: classes, helper objects, services, startup entries.
  std::vector<TUnitInfo> Users;
};

struct TServerFileGuard {
  bool MayTouchFile = true;
  std::string Outcome;  // for a file left alone: "removed its keys only: ..."
};

// Whether two entries are one registration: for classes and helper objects the
// same class id (case ignored) in the same view (an item of the default view
// matches either) and user (a helper object is a class); for the rest the same
// kind and name at the same place.
bool IsSameRegistration(const TUnitInfo& a, const TUnitInfo& b);

// The rule: the file may be touched only when Windows does not protect it and
// every user of it is the item itself or removed in the same pass.
TServerFileGuard GuardServerFile(const TUnitInfo& item, const TServerFileFacts& facts,
                                 std::span<const TUnitInfo> removedTogether);
