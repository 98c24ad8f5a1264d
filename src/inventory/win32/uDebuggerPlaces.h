#pragma once
// Programs Windows starts in place of another one, or when another one ends:
// the Debugger of an Image File Execution Options key and the MonitorProcess
// of a SilentProcessExit key, one item per program name (and per filter key
// of a program that names its own debugger).
#include "inventory/win32/uPlaceWalk.h"

void CollectDebuggerPlaces(TPlaceWalk& walk);
