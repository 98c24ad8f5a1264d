#pragma once
#include <string>
#include <vector>

// The tool's arguments (without the program itself) as UTF-8 text.
std::vector<std::string> CommandArguments(int argc, char** argv);
