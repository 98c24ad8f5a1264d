#pragma once
#include <string>

#include "update/uAppInfo.h"

// The program's own name and version, read from its version information on
// first use and kept until the program ends.
const TAppInfo& AppInfo();

// The same values read from any file's version information.
TAppInfo ReadAppInfo(const std::string& fileName);
