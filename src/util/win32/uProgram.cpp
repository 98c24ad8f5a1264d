/*
 * Finds the running program's file, folder and command-line arguments as UTF-8. ProgramDir builds
 * on ProgramFileName, and SetCurrentDirToProgramDir builds on ProgramDir.
 */
#include "util/win32/uProgram.h"

#include <windows.h>
#include <shellapi.h>

#include "util/win32/uWideText.h"

std::string ProgramFileName() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A length equal to the buffer size means the path was cut short; for example, 260 of 260
    // doubles the buffer to 520 and asks again.
    if (length < path.size()) {
      path.resize(length);
      return WideToUtf8(path);
    }
    path.resize(path.size() * 2);  // truncated: try a larger buffer
  }
}

std::vector<std::string> ProgramArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return arguments;
  // Index 0 is the program itself and is skipped.
  for (int i = 1; i < count; ++i) arguments.push_back(WideToUtf8(argv[i]));
  LocalFree(argv);  // one block allocated by the system for us
  return arguments;
}

std::string ProgramDir() {
  std::string path = ProgramFileName();
  size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool SetCurrentDirToProgramDir() {
  std::string dir = ProgramDir();
  return !dir.empty() && SetCurrentDirectoryW(Utf8ToWide(dir).c_str()) != FALSE;
}
