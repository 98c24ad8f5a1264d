#include "nbpeOpener.h"

#include "describe/uStdFile.h"

TFileOpener PlatformOpener() { return OpenStdFile; }
