/*
 * Holds the process's merge-lock hook in a function-local static; without a hook, each merge gets
 * a hold that locks nothing.
 */
#include "db/uMergeLock.h"

namespace {

TMergeLockHook& LockHook() {
  static TMergeLockHook hook;
  return hook;
}

}  // namespace

TMergeLockHook SetMergeLockHook(TMergeLockHook hook) {
  TMergeLockHook previous = std::move(LockHook());
  LockHook() = std::move(hook);
  return previous;
}

std::unique_ptr<TMergeLockHold> LockDatabaseForMerge(const std::string& databaseFile) {
  if (LockHook()) return LockHook()(databaseFile);
  return std::make_unique<TMergeLockHold>();
}
