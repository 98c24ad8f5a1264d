#pragma once
#include <string>

// Starts a command line (the program found through the search path when it has
// no folder) and blocks until the process has ended. False when it could not be
// started. There is no time limit: callers run short system tools.
bool RunAndWait(const std::string& commandLine);
