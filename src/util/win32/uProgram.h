#pragma once
#include <string>
#include <vector>

// Full path of the running program file.
std::string ProgramFileName();
// The program's command-line arguments (without the program itself) as UTF-8,
// read from the wide command line: the argv of main holds ANSI text, in which a
// name outside the code page has already become question marks.
std::vector<std::string> ProgramArguments();
// Folder of the program file with a trailing path separator.
std::string ProgramDir();
// Makes the program's folder the current directory. Files the program finds by
// bare name (the databases, the merge's temporary archive) are then found beside
// it however it was started, also from a Run value at logon, which starts
// programs in another folder. True on success.
bool SetCurrentDirToProgramDir();
