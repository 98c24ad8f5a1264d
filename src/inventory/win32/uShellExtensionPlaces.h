#pragma once
// Classes the shell loads at its start or when it runs, opens or shows
// files: ShellServiceObjectDelayLoad, ShellExecuteHooks, SharedTaskScheduler,
// ShellIconOverlayIdentifiers and the context-menu handlers of all files,
// directories and folders. One item per class hooked in, its file the
// class's server as its registration names it.
#include "inventory/win32/uPlaceWalk.h"

void CollectShellExtensionPlaces(TPlaceWalk& walk);

// The class a hook names resolved into its item: the class id, and the
// server's path as the item's file and command line (the item keeps its name
// when it has one, else takes the class's). Another user's hooks name classes
// of that user's classes first. A class id holding a backslash is noted as
// unread, never opened as a path.
void ResolveHookClass(TPlaceWalk& walk, const TPlaceKey& key, const std::string& classId, TUnitInfo& item);
