/*
 * Portable variant: PlatformOpener hands out OpenStdFile, and PlatformArguments copies argv after
 * the program name.
 */
#include "nbpeOpener.h"

#include "describe/uStdFile.h"

TFileOpener PlatformOpener() { return OpenStdFile; }

std::vector<std::string> PlatformArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}
