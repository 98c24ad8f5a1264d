#pragma once
#include <string>

#include "util/uViewPath.h"

// The Windows directory as the system reports it, without a trailing separator;
// empty when it cannot be had.
std::string GetWindowsDir();
// The system directory, the same way.
std::string GetSystemDir();
// HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\Windows\CurrentVersion" value
// "ProgramFilesDir"; empty when it is missing.
std::string GetProgramFilesDir();
// A file (not a directory) of that name (UTF-8) exists.
bool SystemFileExists(const std::string& fileName);
// How this process reaches the system's files (see util/uViewPath.h): its own
// bitness, the system's (a 32-bit process asks whether it runs under WOW64)
// and the system's Windows directory (GetSystemWindowsDirectory: the shared
// one, not a terminal server user's own). Asked once; neither changes while
// the process runs.
const TPathSystem& ThisPathSystem();
