#include "scan/win32/uScanSystem.h"

#include <windows.h>

#include "util/win32/uFileVersion.h"
#include "util/win32/uSystemDirs.h"

std::string TWin32ScanSystem::WindowsDir() { return GetWindowsDir(); }

std::string TWin32ScanSystem::SystemDir() { return GetSystemDir(); }

std::string TWin32ScanSystem::ProgramFilesDir() { return GetProgramFilesDir(); }

bool TWin32ScanSystem::FileExists(const std::string& fileName) { return SystemFileExists(fileName); }

bool TWin32ScanSystem::ReadVersionStrings(const std::string& fileName, TFileVersionStrings& strings) {
  return ReadFileVersionStrings(fileName, strings);
}
