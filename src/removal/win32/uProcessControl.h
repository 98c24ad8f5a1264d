#pragma once
// Closing the processes that hold a file a removal frees, and starting the
// shell again afterwards.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "removal/uProcessMatch.h"

// Pause after each browser process terminated: lets the system release the
// modules it had loaded before the next step deletes them.
inline constexpr DWORD kBrowserClosePauseMs = 200;
// Pause after the shell is terminated, for the same reason.
inline constexpr DWORD kShellClosePauseMs = 100;

// The running processes with their program files' paths (empty where a path
// cannot be read), taken fresh.
std::vector<TProcessEntry> RunningProcesses();

// Terminates every process (or the first) whose file name is fileName, case
// ignored, pausing pauseMs after each. Results of the terminations are not examined.
void CloseProcessesNamed(std::string_view fileName, bool firstOnly, DWORD pauseMs);

// Every browser process, each followed by its pause.
void CloseBrowsers();
// The first shell process listed, followed by its pause.
void CloseExplorer();
// Starts the shell; not waited for, its result not examined.
void StartExplorer();
// Terminates the first process running the file at filePath (see
// ProcessOfFile), without a pause. Nothing when none runs. The path is the
// file's native name (NativeFileName of util/uViewPath.h), which is how the
// system gives a running process's image path to a process of either bitness.
void CloseProcessOfFile(const std::string& filePath);
