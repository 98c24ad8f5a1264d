#pragma once
// The Run keys' relatives: RunOnceEx (its numbered sections and their Depend
// lists), RunServices, RunServicesOnce and the policy's Run key, one startup
// item per value.
#include "inventory/win32/uPlaceWalk.h"

void CollectRunPlaces(TPlaceWalk& walk);
