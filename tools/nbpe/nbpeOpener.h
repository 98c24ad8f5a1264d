#pragma once
#include "util/uByteReader.h"

// How this build of the tool opens files.
TFileOpener PlatformOpener();
