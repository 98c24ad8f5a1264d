#include "util/win32/uSystemDirs.h"

#include <windows.h>

#include "util/uErrors.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uWideText.h"

namespace {

// The buffer the folder routines have always used; a longer folder reads as none.
constexpr UINT kFolderBufferChars = 260;

template <typename TGetFolder>
std::string FolderFrom(TGetFolder getFolder) {
  wchar_t buffer[kFolderBufferChars];
  const UINT length = getFolder(buffer, kFolderBufferChars);
  if (length == 0 || length >= kFolderBufferChars) return {};
  return WideToUtf8(std::wstring_view(buffer, length));
}

TPathSystem AskPathSystem() {
  TPathSystem paths;
#ifdef _WIN64
  paths.system64 = true;
  paths.process64 = true;
#else
  // A failed question is taken as a 32-bit system: every path is then opened
  // as written, which is what this process did before it asked.
  BOOL wow64 = FALSE;
  paths.system64 = IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
  paths.windowsDir = FolderFrom(GetSystemWindowsDirectoryW);
  return paths;
}

}  // namespace

std::string GetWindowsDir() { return FolderFrom(GetWindowsDirectoryW); }

std::string GetSystemDir() { return FolderFrom(GetSystemDirectoryW); }

std::string GetProgramFilesDir() {
  TRegKey key = OpenRegKey(kRegLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", KEY_READ);
  if (!key) return {};
  try {
    return ReadRegString(key.get(), "ProgramFilesDir");
  } catch (const ENbError&) {
    return {};  // a value of another type is no folder
  }
}

bool SystemFileExists(const std::string& fileName) {
  const DWORD attributes = GetFileAttributesW(Utf8ToWide(fileName).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

const TPathSystem& ThisPathSystem() {
  static const TPathSystem paths = AskPathSystem();
  return paths;
}
