#pragma once
// Classes the shell loads at its start or when it runs, opens or shows
// files: ShellServiceObjectDelayLoad, ShellExecuteHooks, SharedTaskScheduler,
// ShellIconOverlayIdentifiers and the context-menu handlers of all files,
// directories and folders. One item per class hooked in, its file the
// class's server as its registration names it.
#include "inventory/win32/uPlaceWalk.h"

void CollectShellExtensionPlaces(TPlaceWalk& walk);
