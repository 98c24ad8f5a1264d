#pragma once
// Merges of one database file take turns, also across processes: the window's
// update, `nbscan --update` started by a schedule and `nbdb merge` may run at
// the same moment. Two merges side by side would each read the old database and
// the same update files; the second to replace the file would drop what the
// first added, or add the update files a second time after the first had folded
// them in. Which lock is used is up to the program: the Windows programs install
// one that other processes see (db/win32/uMergeLockFile.h); without a hook a
// merge takes no lock, which is right for a process that merges alone (the host
// tools and tests).
#include <functional>
#include <memory>
#include <string>

// Held for one merge; the lock is released when it is destroyed.
class TMergeLockHold {
public:
  TMergeLockHold() = default;
  virtual ~TMergeLockHold() = default;
  TMergeLockHold(const TMergeLockHold&) = delete;
  TMergeLockHold& operator=(const TMergeLockHold&) = delete;
};

// Takes the lock of one database file, waiting a bounded time for another merge
// to end; nothing when it could not be had.
using TMergeLockHook = std::function<std::unique_ptr<TMergeLockHold>(const std::string& databaseFile)>;
// Installs a hook (an empty one restores the default, no lock) and returns the previous.
TMergeLockHook SetMergeLockHook(TMergeLockHook hook);
// The installed hook's answer; without a hook, a hold that locks nothing.
std::unique_ptr<TMergeLockHold> LockDatabaseForMerge(const std::string& databaseFile);
