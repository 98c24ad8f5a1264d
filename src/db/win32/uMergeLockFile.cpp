#include "db/win32/uMergeLockFile.h"

#include <windows.h>

#include "util/win32/uHandles.h"
#include "util/win32/uWideText.h"

namespace {

// Between two tries for a lock another process holds.
constexpr DWORD kLockRetryMs = 20;

class TLockFileHold final : public TMergeLockHold {
public:
  explicit TLockFileHold(TFileHandle file) : file_(std::move(file)) {}

private:
  TFileHandle file_;  // closing it releases the lock and deletes the file
};

}  // namespace

std::unique_ptr<TMergeLockHold> TakeMergeLockFile(const std::string& databaseFile, unsigned waitMs) {
  const std::wstring name = Utf8ToWide(databaseFile + kMergeLockSuffix);
  const ULONGLONG deadline = GetTickCount64() + waitMs;
  for (;;) {
    TFileHandle file(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (file) return std::make_unique<TLockFileHold>(std::move(file));
    const DWORD error = GetLastError();
    // Another merge holds it (sharing violation), or has just closed it and its
    // deletion is still pending (access denied). Anything else will not pass.
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) return nullptr;
    if (GetTickCount64() >= deadline) return nullptr;
    Sleep(kLockRetryMs);
  }
}

void UseMergeLockFiles() {
  SetMergeLockHook([](const std::string& databaseFile) { return TakeMergeLockFile(databaseFile, kMergeLockWaitMs); });
}
