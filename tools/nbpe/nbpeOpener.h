#pragma once
#include "describe/uByteSource.h"

// How this build of the tool opens files.
TFileOpener PlatformOpener();
