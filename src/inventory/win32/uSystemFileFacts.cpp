/*
 * Answers IFileFacts for the running machine by passing each query to a system helper: file
 * existence, version strings, and how this process maps paths.
 */
#include "inventory/win32/uSystemFileFacts.h"

#include "util/win32/uFileVersion.h"
#include "util/win32/uSystemDirs.h"

bool TSystemFileFacts::FileExists(const std::string& fileName) { return SystemFileExists(fileName); }

bool TSystemFileFacts::ReadVersionStrings(const std::string& fileName, TFileVersionStrings& strings) {
  return ReadFileVersionStrings(fileName, strings);
}

const TPathSystem& TSystemFileFacts::PathSystem() { return ThisPathSystem(); }
