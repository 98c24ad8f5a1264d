#include "util/win32/uTempFile.h"

#include <windows.h>

#include "util/uCommandLine.h"
#include "util/uErrors.h"
#include "util/uUtils.h"
#include "util/win32/uHandles.h"
#include "util/win32/uSystemError.h"
#include "util/win32/uWideText.h"

namespace {

// The buffer size the temporary folder and name calls have always had.
constexpr DWORD kTempPathChars = MAX_PATH;
// GetTempFileNameW cycles through 65535 numbers; after as many draws that all
// exist under our extension the folder is full of them and drawing on would
// never end.
constexpr int kMaxDraws = 65536;

std::string ChangeExtension(const std::string& path, std::string_view extension) {
  const std::string name = ExtractFileNamePart(path);
  const size_t dot = name.rfind('.');
  const size_t cut = dot == std::string::npos ? path.size() : path.size() - name.size() + dot;
  return path.substr(0, cut) + std::string(extension);
}

std::string DrawSystemTempName() {
  // The same temporary folder the databases load through: one answer everywhere.
  const std::string folder = GetTempDir();
  if (folder.empty()) return {};
  wchar_t name[kTempPathChars];
  if (GetTempFileNameW(Utf8ToWide(folder).c_str(), L"~", 0, name) == 0) return {};
  return WideToUtf8(name);
}

}  // namespace

std::string UniqueFileName(const std::function<std::string()>& draw, std::string_view extension) {
  for (int attempt = 0; attempt < kMaxDraws; ++attempt) {
    const std::string drawn = draw();
    if (drawn.empty()) return {};
    std::string candidate = ChangeExtension(drawn, extension);
    if (!PathExists(candidate)) return candidate;
  }
  return {};
}

std::string GetUniqueTempFileName() { return UniqueFileName(DrawSystemTempName, ".~nb"); }

void WriteNewFile(const std::string& fileName, std::string_view bytes) {
  // CREATE_NEW: a file that appeared after the name was drawn is never replaced.
  const std::wstring wideName = Utf8ToWide(fileName);
  TFileHandle file(CreateFileW(wideName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr));
  DWORD error = file ? ERROR_SUCCESS : GetLastError();
  if (file) {
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
      error = GetLastError();
      file.reset();
      DeleteFileW(wideName.c_str());  // no half-written file stays behind
    }
  }
  if (error != ERROR_SUCCESS) {
    throw ENbError("Cannot create file \"" + fileName + "\". " + SystemErrorText(error));
  }
}
