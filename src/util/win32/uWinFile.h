#pragma once
#include <string>

#include "util/uByteReader.h"

// Opens a file for reading with every kind of sharing allowed, so a file that a
// running program holds open can still be inspected. On failure the result
// carries the system's message for the error.
TOpenResult OpenWinFile(const std::string& fileName);
