#pragma once
#include <string>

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
