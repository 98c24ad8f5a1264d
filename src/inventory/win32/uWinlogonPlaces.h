#pragma once
// What Winlogon starts: the programs of its Shell, Userinit, Taskman and
// AppSetup values (lists: one item per program; a user's own Shell too) and
// the libraries of its Notify keys.
#include "inventory/win32/uPlaceWalk.h"

void CollectWinlogonPlaces(TPlaceWalk& walk);
