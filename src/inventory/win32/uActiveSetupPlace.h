#pragma once
// Active Setup: the StubPath of each installed component, a command Windows
// runs once for every user at that user's next logon.
#include "inventory/win32/uPlaceWalk.h"

void CollectActiveSetupPlace(TPlaceWalk& walk);
