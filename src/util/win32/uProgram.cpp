#include "util/win32/uProgram.h"

#include <windows.h>

std::string ProgramFileName() {
  std::string path(MAX_PATH, '\0');
  while (true) {
    DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // truncated: try a larger buffer
  }
}

std::string ProgramDir() {
  std::string path = ProgramFileName();
  size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool SetCurrentDirToProgramDir() {
  std::string dir = ProgramDir();
  return !dir.empty() && SetCurrentDirectoryA(dir.c_str()) != FALSE;
}
