#include "../nbpeOpener.h"

#include "describe/win32/uWinFile.h"

TFileOpener PlatformOpener() { return OpenWinFile; }
