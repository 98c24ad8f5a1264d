#include "nbdbArgs.h"

// POSIX: arguments are bytes, taken as UTF-8 like every name.
std::vector<std::string> CommandArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}
