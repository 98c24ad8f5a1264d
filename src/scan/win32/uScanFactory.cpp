/*
 * Assembles scans from the process's databases, collectors and a system-backed rule set. The
 * constructor gives TWin32ScanSystem a callback that forwards the run's file cache to the BHO and
 * ActiveX collectors, then builds the rules over the five databases and that system. LoadDatabases
 * records each file that failed, and NewThread and NewRun hand the current databaseProblems_ to
 * every new scan.
 */
#include "scan/win32/uScanFactory.h"

#include "db/uActiveXDB.h"
#include "db/uBHODB.h"
#include "db/uDatabaseSet.h"
#include "db/uIEButtonDB.h"
#include "db/uServiceDB.h"
#include "db/uStartupDB.h"
#include "inventory/win32/uActiveXCollector.h"
#include "inventory/win32/uBHOCollector.h"
#include "inventory/win32/uServiceCollector.h"
#include "inventory/win32/uStartupCollector.h"
#include "util/uUtils.h"

std::string DatabaseLoadMessage(TContainerStatus status) {
  switch (status) {
    case TContainerStatus::Ok: return {};
    case TContainerStatus::Missing: return "database file not found";
    case TContainerStatus::ReadFailed: return "database file could not be read";
    case TContainerStatus::BadArchive: return "not a database file (damaged or foreign)";
    case TContainerStatus::MissingEntry: return "database archive without its records or version";
    case TContainerStatus::TooManyLines: return "database holds more lines than allowed";
  }
  // Reached only for a status outside the listed cases, such as one cast from an unchecked
  // integer.
  return "database did not load";
}

TScanFactory::TScanFactory()
    : system_([](IFileFacts* files) {
        // The class collectors ask the run's cache about server files.
        BHOCollection().ShareFileFacts(files);
        // Both collectors receive the same pointer: the run's cache on BeginRun, and null on
        // EndRun.
        ActiveXCollector().ShareFileFacts(files);
      }),
      rules_(TScanDatabases{StartupDB, BHODB, ActiveXDB, ServiceDB, IEButtonDB}, system_) {}

bool TScanFactory::LoadDatabases(const std::string& dir,
                                 const std::function<void(const std::string& fileName)>& loading) {
  const std::string prefix = WithTrailingSeparator(dir);
  // Cleared first, so a reload reports only this round's failures.
  databaseProblems_.clear();
  for (const TDatabaseRow& database : Databases()) {
    const std::string fileName = prefix + database.fileName;
    if (loading) loading(fileName);
    TBaseDB& db = database.instance();
    // The outcome is read from LoadStatus, not returned; the loop never breaks, so every database
    // is attempted even after one fails.
    db.LoadFromFile(fileName);
    const TContainerStatus status = db.LoadStatus();
    if (status != TContainerStatus::Ok) databaseProblems_.push_back({fileName, DatabaseLoadMessage(status), true});
  }
  return databaseProblems_.empty();
}

TScanCollectors TScanFactory::Collectors() {
  return {&BHOCollection(), &ServiceCollection(), &ActiveXCollector(), &StartupCollection()};
}

std::unique_ptr<TThreadProcess> TScanFactory::NewThread() {
  // The thread uses rules_ and, through them, system_, so this factory must outlive the scan.
  return std::make_unique<TThreadProcess>(Collectors(), rules_, databaseProblems_);
}

std::unique_ptr<TScanRun> TScanFactory::NewRun(IScanEvents& events, TScanGate& gate) {
  return std::make_unique<TScanRun>(Collectors(), rules_, events, gate, databaseProblems_);
}
