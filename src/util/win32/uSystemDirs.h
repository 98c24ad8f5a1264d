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
// A file (not a directory) of that name exists, the name read in the ANSI code
// page as every other path the system hands the program.
bool SystemFileExists(const std::string& fileName);
