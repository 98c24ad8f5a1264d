#pragma once
// Dates and times in the user's own formats, as UTF-8 text.
#include <windows.h>

#include <string>

// The user's short date format ("12.12.2026", "12/12/2026" ...); empty on failure.
std::string ShortDateText(const SYSTEMTIME& time);
// The user's time format; empty on failure.
std::string TimeText(const SYSTEMTIME& time);
