#include "update/uUpdateMerge.h"

#include "db/uActiveXDB.h"
#include "db/uBHODB.h"
#include "db/uIEButtonDB.h"
#include "db/uServiceDB.h"
#include "db/uStartupDB.h"
#include "util/uUtils.h"

TMergeOutcome MergeUpdateFiles(const std::string& updatesDir) {
  struct TTarget {
    const char* mask;
    TBaseDB& db;
  };
  const TTarget targets[] = {
      {"*.db1", StartupDB}, {"*.db2", BHODB}, {"*.db3", ActiveXDB}, {"*.db5", IEButtonDB}, {"*.db4", ServiceDB}};
  TMergeOutcome outcome;
  for (const TTarget& target : targets) {
    if (target.db.MergeUpdates(updatesDir, target.mask, &outcome.rejected)) target.db.Reload();
    if (!ListMatchingFiles(updatesDir, target.mask).empty()) outcome.ok = false;
  }
  if (!outcome.rejected.empty()) outcome.ok = false;
  return outcome;
}
