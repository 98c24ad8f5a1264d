#pragma once
// The calls that differ by the program's bitness and the system's, in one
// place: whether Windows is 64-bit, the access flag that opens a key in a
// view, and whether two keys opened in the two views are one key the views
// share. What to do with them is portable (util/uRegView.h).
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "util/uRegView.h"

// True on a 64-bit Windows, whether this program is built for 32 or 64 bits.
bool SystemIs64Bit();

// The views a reader of this system walks (RegViewsToRead for this system),
// unless OverrideRegViews set others.
std::vector<TRegView> SystemRegViews();
// For a test that redirects the predefined keys of its process to keys of its
// own (RegOverridePredefKey): that redirection reaches the default view only,
// so its readers walk {Default}. Nothing: the system's own views again.
void OverrideRegViews(std::optional<std::vector<TRegView>> views);

// The access flag that opens a key, and every key below it, in a view:
// KEY_WOW64_64KEY, KEY_WOW64_32KEY, none for Default. A 32-bit Windows
// ignores both flags, so they are safe on every system.
REGSAM RegViewAccess(TRegView view);

// The registry's own name of an open key ("\REGISTRY\MACHINE\SOFTWARE\..."),
// which tells the keys of the two views apart; empty when it cannot be had.
std::wstring RegKeyObjectName(HKEY key);

// True only when both keys are open and are known to be one key (a key the two
// views share): a name that cannot be had never makes two keys one.
bool IsSameRegKey(HKEY a, HKEY b);
