#pragma once
#include <string>

#include "update/uAppInfo.h"

// The program's own name and version, read from its version information on
// first use and kept until the program ends.
const TAppInfo& AppInfo();

// "Nettlebane " and the product version: the title of the window and of the
// scan logs. A program without version information of its own (the console
// scanner) takes Nettlebane.exe's beside it.
std::string AppTitle();

// The same values read from any file's version information.
TAppInfo ReadAppInfo(const std::string& fileName);
