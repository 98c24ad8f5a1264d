/*
 * Counts the scans running in this process; each TScanInProgress adds one while it lives.
 */
#include "scan/uScanState.h"

#include <atomic>

namespace {
std::atomic<int> runningScans{0};
}

bool ScanInProgress() { return runningScans.load() > 0; }

TScanInProgress::TScanInProgress() { ++runningScans; }

TScanInProgress::~TScanInProgress() { --runningScans; }
