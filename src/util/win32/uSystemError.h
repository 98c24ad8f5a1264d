#pragma once
#include <windows.h>

#include <string>

// The system's text for an error code, without its trailing line break;
// "System error N" when the system has none.
std::string SystemErrorText(DWORD error);
