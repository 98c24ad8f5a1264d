#pragma once
// The Startup folders: the current user's, the common one and every other
// loaded user's whose folder the user's hive names. Every file in them is an
// item (desktop.ini excepted): a shortcut stands for the command it starts,
// anything else for itself. The marks of StartupApproved\StartupFolder say
// which the user turned off.
#include "inventory/win32/uPlaceWalk.h"

void CollectStartupFolderPlace(TPlaceWalk& walk);
