/*
 * Answers the verdict rules' questions about the running system, caching answers between BeginRun
 * and EndRun. Folder queries go through Folder, which asks the system on every call outside a run
 * and at most once inside one. File questions switch between the uncached system_ and the run_
 * cache. BeginRun and EndRun both clear every cache, so no answer carries over from one run to the
 * next.
 */
#include "scan/win32/uScanSystem.h"

#include <windows.h>

#include "util/win32/uSystemDirs.h"
#include "util/win32/uWideText.h"

namespace {

// The system's answer, kept for the run when one is going on.
template <typename Ask>
std::string Folder(bool inRun, std::optional<std::string>& kept, Ask ask) {
  // Outside a run the cache is neither read nor filled.
  if (!inRun) return ask();
  if (!kept) kept = ask();
  return *kept;
}

}  // namespace

std::string TWin32ScanSystem::WindowsDir() { return Folder(inRun_, windowsDir_, [] { return GetWindowsDir(); }); }

std::string TWin32ScanSystem::SystemDir() { return Folder(inRun_, systemDir_, [] { return GetSystemDir(); }); }

std::string TWin32ScanSystem::ProgramFilesDir() {
  return Folder(inRun_, programFilesDir_, [] { return GetProgramFilesDir(); });
}

std::optional<std::string> TWin32ScanSystem::EnvironmentVariable(std::string_view name) {
  // This process's environment: the one the user's programs start with.
  const std::wstring wideName = Utf8ToWide(std::string(name));
  wchar_t buffer[1024];
  const DWORD length = GetEnvironmentVariableW(wideName.c_str(), buffer, 1024);
  // Zero covers both an unset and an empty variable; a value too long for the buffer returns its
  // needed size, 1024 or more, so it also yields nullopt.
  if (length == 0 || length >= 1024) return std::nullopt;
  return WideToUtf8(std::wstring_view(buffer, length));
}

bool TWin32ScanSystem::FileExists(const std::string& fileName) {
  return inRun_ ? run_.FileExists(fileName) : system_.FileExists(fileName);
}

bool TWin32ScanSystem::ReadVersionStrings(const std::string& fileName, TFileVersionStrings& strings) {
  return inRun_ ? run_.ReadVersionStrings(fileName, strings) : system_.ReadVersionStrings(fileName, strings);
}

void TWin32ScanSystem::BeginRun() {
  Forget();  // nothing of an earlier run is trusted
  inRun_ = true;
  if (shareFiles_) shareFiles_(&run_);
}

void TWin32ScanSystem::EndRun() {
  if (shareFiles_) shareFiles_(nullptr);
  inRun_ = false;
  Forget();
}

void TWin32ScanSystem::Forget() {
  run_.Clear();
  windowsDir_.reset();
  systemDir_.reset();
  programFilesDir_.reset();
}
