/*
 * Reads the local time, to the second, into a TLogClock.
 */
#include "reports/win32/uLogClock.h"

#include <windows.h>

TLogClock LocalLogClock() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}
