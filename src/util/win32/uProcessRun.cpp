/*
 * Runs a UTF-8 command line as a new process group at normal priority and blocks until that
 * process ends.
 */
#include "util/win32/uProcessRun.h"

#include <windows.h>

#include "util/win32/uHandles.h"
#include "util/win32/uWideText.h"

bool RunAndWait(const std::string& commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::wstring line = Utf8ToWide(commandLine);  // CreateProcessW may write into its command line
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP | NORMAL_PRIORITY_CLASS,
                      nullptr, nullptr, &startup, &info)) {
    return false;
  }
  // Owning both handles closes them on return; the thread handle is not otherwise used.
  TKernelHandle process(info.hProcess), thread(info.hThread);
  WaitForSingleObject(process.get(), INFINITE);
  return true;
}
