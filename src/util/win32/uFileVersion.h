#pragma once
#include <string>

#include "util/uVersionStrings.h"

// Reads the string values of a file's version information from its first
// language block. False, with nothing read, when the file has no version
// information or cannot be opened.
bool ReadFileVersionStrings(const std::string& fileName, TFileVersionStrings& strings);

// The same, with empty strings for a file without version information.
TFileVersionStrings ReadFileVersionStrings(const std::string& fileName);
