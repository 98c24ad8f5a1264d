#pragma once
// Whether a scan is reading the databases right now. The databases have no lock:
// code that would replace their records (merging and reloading after an update)
// asks this first and waits for the scan to end.
bool ScanInProgress();

// Marks a scan as running for its lifetime; the scan run holds one while it reads.
class TScanInProgress {
public:
  TScanInProgress();
  ~TScanInProgress();
  TScanInProgress(const TScanInProgress&) = delete;
  TScanInProgress& operator=(const TScanInProgress&) = delete;
};
