#pragma once
// What the system says about a server file a removal would delete or
// unregister (see removal/uFileGuard.h): whether Windows protects it, and
// which registrations name it, read afresh from the registry and the service
// control manager at the moment of the removal.
#include <string>

#include "inventory/uCollector.h"
#include "removal/uFileGuard.h"

// `file` is the path this process opens the item's file by (mapped for the
// item's registry view).
TServerFileFacts SystemServerFileFacts(const TUnitInfo& item, const std::string& file);
