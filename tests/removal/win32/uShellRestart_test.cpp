// Closing and starting the shell against the real explorer.exe of Wine. Runs
// only in a throw-away prefix of its own (tests/removal/shell_prefix_test.sh
// sets NB_OWN_PREFIX): ending the shell in the prefix the other windowed tests
// share would take their desktop away.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "removal/win32/uProcessControl.h"
#include "util/uText.h"
#include "util/win32/uHandles.h"
#include "util/win32/uProcessList.h"

namespace {

// How long the shell may take to end after it was terminated, and to show up
// in the process list after it was started.
constexpr DWORD kShellEndTimeoutMs = 5000;
constexpr DWORD kShellStartTimeoutMs = 15000;

std::vector<std::uint32_t> ShellIds() {
  std::vector<TProcessName> list;
  GetProcessList(list);
  std::vector<std::uint32_t> ids;
  for (const auto& [name, id] : list)
    if (LowerCaseAscii(name) == "explorer.exe") ids.push_back(id);
  return ids;
}

TEST(ShellRestart, TheShellIsClosedAndStartedAgain) {
  if (!std::getenv("NB_OWN_PREFIX")) GTEST_SKIP() << "runs only in its own prefix (shell_prefix_test.sh)";
  // Wine starts its shell, explorer.exe, with the first window on the desktop.
  GetDesktopWindow();
  std::vector<std::uint32_t> before = ShellIds();
  for (const ULONGLONG deadline = GetTickCount64() + kShellStartTimeoutMs; before.empty() && GetTickCount64() < deadline;
       before = ShellIds())
    Sleep(100);
  ASSERT_FALSE(before.empty()) << "no explorer.exe runs in this prefix";
  TKernelHandle first(OpenProcess(SYNCHRONIZE, FALSE, before.front()));
  ASSERT_TRUE(first.valid());

  const ULONGLONG start = GetTickCount64();
  CloseExplorer();
  EXPECT_GE(GetTickCount64() - start, kShellClosePauseMs - 20);  // tick granularity
  EXPECT_EQ(WaitForSingleObject(first.get(), kShellEndTimeoutMs), WAIT_OBJECT_0) << "the first shell ended";
  for (std::size_t i = 1; i < before.size(); ++i) {
    TKernelHandle other(OpenProcess(SYNCHRONIZE, FALSE, before[i]));
    EXPECT_TRUE(other && WaitForSingleObject(other.get(), 0) == WAIT_TIMEOUT) << "only the first one is closed";
  }

  StartExplorer();
  std::vector<std::uint32_t> after;
  for (const ULONGLONG deadline = GetTickCount64() + kShellStartTimeoutMs; GetTickCount64() < deadline; Sleep(100)) {
    after = ShellIds();
    if (std::any_of(after.begin(), after.end(), [&](std::uint32_t id) { return id != before.front(); }) &&
        after.size() >= before.size())
      break;
  }
  EXPECT_GE(after.size(), before.size()) << "a shell runs again";
  EXPECT_EQ(std::find(after.begin(), after.end(), before.front()), after.end()) << "not the one that was closed";
}

}  // namespace
