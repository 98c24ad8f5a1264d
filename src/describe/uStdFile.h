#pragma once
#include <string>

#include "util/uByteReader.h"

// Opens a file for reading through the C++ library (host builds, tools, tests).
// On failure the result carries the system's text for errno.
TOpenResult OpenStdFile(const std::string& fileName);
