#pragma once
// Libraries Windows loads into every program: the AppInit_DLLs list (loaded
// only while LoadAppInit_DLLs is set) and the AppCertDlls values, one item
// per library.
#include "inventory/win32/uPlaceWalk.h"

void CollectDllListPlaces(TPlaceWalk& walk);
