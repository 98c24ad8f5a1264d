#include "update/uUpdateMerge.h"

#include "db/uDatabaseSet.h"
#include "db/uUpdateSignature.h"
#include "util/uUtils.h"

namespace {

// Every waiting file's signature, over all five databases, before any merges:
// one file no trusted key signed stops the whole merge (it is set aside and
// named), so a forged file among signed ones changes no database at all. Each
// merge checks again on the bytes it folds in.
bool AllUpdatesSigned(const std::string& updatesDir, std::vector<TRejectedUpdate>& rejected) {
  bool allSigned = true;
  for (const TDatabaseRow* target : DatabasesInUpdateOrder()) {
    std::vector<std::string> unsignedFiles;
    std::vector<std::string> badlySigned;
    for (const std::string& file : ListMatchingFiles(updatesDir, target->updateMask)) {
      const TReadFileResult read = ReadFileToString(file);
      if (!read.ok()) continue;  // the merge keeps it for the next run
      const TUpdateTrust trust = CheckUpdateSignature(file, read.data);
      if (trust == TUpdateTrust::Unsigned) unsignedFiles.push_back(file);
      if (trust == TUpdateTrust::BadSignature) badlySigned.push_back(file);
    }
    if (unsignedFiles.empty() && badlySigned.empty()) continue;
    allSigned = false;
    RejectUpdates(updatesDir, unsignedFiles, TRejectedUpdate::TReason::Unsigned, &rejected);
    RejectUpdates(updatesDir, badlySigned, TRejectedUpdate::TReason::BadSignature, &rejected);
  }
  return allSigned;
}

}  // namespace

TMergeOutcome MergeUpdateFiles(const std::string& updatesDir) {
  TMergeOutcome outcome;
  if (!AllUpdatesSigned(updatesDir, outcome.rejected)) {
    outcome.ok = false;
    return outcome;
  }
  for (const TDatabaseRow* target : DatabasesInUpdateOrder()) {
    TBaseDB& db = target->instance();
    if (db.MergeUpdates(updatesDir, target->updateMask, &outcome.rejected)) db.Reload();
    if (!ListMatchingFiles(updatesDir, target->updateMask).empty()) outcome.ok = false;
  }
  if (!outcome.rejected.empty()) outcome.ok = false;
  return outcome;
}
