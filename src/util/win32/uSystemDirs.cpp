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
