/*
 * Reads the program file's version strings into a TAppInfo; AppInfo keeps one for the whole
 * process.
 */
#include "update/win32/uAppInfo.h"

#include "util/win32/uFileVersion.h"
#include "util/win32/uProgram.h"

TAppInfo ReadAppInfo(const std::string& fileName) {
  TFileVersionStrings strings = ReadFileVersionStrings(fileName);
  return TAppInfo(strings.ProductName, strings.ProductVersion, strings.FileVersion);
}

const TAppInfo& AppInfo() {
  static const TAppInfo info = ReadAppInfo(ProgramFileName());
  return info;
}

std::string AppTitle() {
  std::string version = AppInfo().ProductVersion;
  // When the running file's ProductVersion is empty, Nettlebane.exe in the program folder is read
  // instead, on every call.
  if (version.empty()) version = ReadAppInfo(ProgramDir() + "Nettlebane.exe").ProductVersion;
  return "Nettlebane " + version;
}
