#pragma once
// The one place a scan is put together: which databases from which files,
// which collectors in which order, and the verdict rules over the running
// system. The window, nbscan, scanbench and the tests build their scans here,
// so a change to what a scan reads reaches every front end at once.
#include <functional>
#include <memory>
#include <string>

#include "db/uBaseDB.h"
#include "inventory/uSkippedPlace.h"
#include "scan/uScanRules.h"
#include "scan/uScanRun.h"
#include "scan/win32/uScanSystem.h"
#include "scan/win32/uThreadProcess.h"

// What the user is told about a database file that did not load.
std::string DatabaseLoadMessage(TContainerStatus status);

class TScanFactory {
public:
  TScanFactory();
  TScanFactory(const TScanFactory&) = delete;
  TScanFactory& operator=(const TScanFactory&) = delete;

  // Loads every database from dir, or by bare name from the current
  // directory when dir is empty. True when all loaded. Those that did not
  // are remembered and head the skipped places of every scan made afterwards:
  // a scan without its signatures must not pass for a clean one.
  // `loading`, when set, is told each file's name before it loads (for a
  // caller that names the file in the loading messages).
  bool LoadDatabases(const std::string& dir = {},
                     const std::function<void(const std::string& fileName)>& loading = {});
  const TSkippedPlaces& DatabaseProblems() const noexcept { return databaseProblems_; }

  // The process's four collectors.
  static TScanCollectors Collectors();
  IScanRules& Rules() noexcept { return rules_; }

  // A scan on a worker thread, created suspended (Resume starts it). Its
  // Skipped() is complete when its finish event is raised.
  std::unique_ptr<TThreadProcess> NewThread();
  // A scan that runs on the calling thread when Execute is called.
  std::unique_ptr<TScanRun> NewRun(IScanEvents& events, TScanGate& gate);

private:
  TWin32ScanSystem system_;
  TScanRules rules_;
  TSkippedPlaces databaseProblems_;
};
