#pragma once
#include <string>
#include <vector>

#include "util/uByteReader.h"

// How this build of the tool opens files.
TFileOpener PlatformOpener();
// The tool's arguments (without the program itself) as UTF-8: on Windows from
// the wide command line, since argv holds ANSI text.
std::vector<std::string> PlatformArguments(int argc, char** argv);
