#include "../nbdbArgs.h"

#include "util/win32/uProgram.h"

// Windows: argv holds ANSI text, in which names outside the code page are lost;
// the wide command line holds them all.
std::vector<std::string> CommandArguments(int, char**) { return ProgramArguments(); }
