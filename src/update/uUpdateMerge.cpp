#include "update/uUpdateMerge.h"

#include "db/uDatabaseSet.h"
#include "util/uUtils.h"

TMergeOutcome MergeUpdateFiles(const std::string& updatesDir) {
  TMergeOutcome outcome;
  for (const TDatabaseRow* target : DatabasesInUpdateOrder()) {
    TBaseDB& db = target->instance();
    if (db.MergeUpdates(updatesDir, target->updateMask, &outcome.rejected)) db.Reload();
    if (!ListMatchingFiles(updatesDir, target->updateMask).empty()) outcome.ok = false;
  }
  if (!outcome.rejected.empty()) outcome.ok = false;
  return outcome;
}
