/*
 * Windows variant: files open through OpenWinFile, and arguments come from ProgramArguments
 * instead of argv.
 */
#include "../nbpeOpener.h"

#include "util/win32/uWinFile.h"
#include "util/win32/uProgram.h"

TFileOpener PlatformOpener() { return OpenWinFile; }

std::vector<std::string> PlatformArguments(int, char**) { return ProgramArguments(); }
