#pragma once
// The local clock as a log's name takes it.
#include "reports/uScanLog.h"

TLogClock LocalLogClock();
