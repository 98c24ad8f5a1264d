#pragma once
// Runs a program to its end and collects what it wrote (Windows tests only).
#include <windows.h>

#include <string>

#include "util/win32/uHandles.h"
#include "util/win32/uWideText.h"

struct TProcessResult {
  DWORD exitCode = 0xFFFFFFFF;
  std::string out;  // standard output and standard error together
};

inline TProcessResult RunProcess(const std::string& commandLine, DWORD timeoutMs = 60000) {
  TProcessResult result;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
  TKernelHandle reader(readEnd), writer(writeEnd);
  SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writer.get();
  startup.hStdError = writer.get();
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION info{};
  std::wstring line = Utf8ToWide(commandLine);  // UTF-8, as every text of the program
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &info)) {
    return result;
  }
  TKernelHandle process(info.hProcess), thread(info.hThread);
  writer.reset();  // only the child holds the write end now
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(reader.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) result.out.append(buffer, read);
  WaitForSingleObject(process.get(), timeoutMs);
  GetExitCodeProcess(process.get(), &result.exitCode);
  return result;
}
