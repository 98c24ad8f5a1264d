#pragma once
// The merge lock of the Windows programs (see db/uMergeLock.h): a file beside
// the database, opened with no sharing, so a second opener fails until the
// holder closes it, and deleted when closed. The system closes it when the
// holder's process ends, however it ends, so a crash leaves no lock behind; and
// the file's place is the database's own folder, so every process that can
// merge into that database sees the same lock, whatever name it reached the
// folder by and whichever user or session it runs in.
#include <memory>
#include <string>

#include "db/uMergeLock.h"

// The lock file is the database file's name followed by this.
inline constexpr char kMergeLockSuffix[] = ".lock";
// How long a merge waits for another merge of the same database. A merge of a
// large database takes seconds; one held longer than this is taken for stuck,
// and this merge gives up, leaving the update files for the next run.
inline constexpr unsigned kMergeLockWaitMs = 30000;

// Takes the lock of one database file, waiting at most waitMs for the process
// that holds it; nothing when it could not be had in that time.
std::unique_ptr<TMergeLockHold> TakeMergeLockFile(const std::string& databaseFile, unsigned waitMs);

// Installs TakeMergeLockFile (with kMergeLockWaitMs) as the merge lock. Every
// Windows program that merges calls this before its first merge.
void UseMergeLockFiles();
