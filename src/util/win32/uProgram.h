#pragma once
#include <string>

// Full path of the running program file.
std::string ProgramFileName();
// Folder of the program file with a trailing path separator.
std::string ProgramDir();
// Makes the program's folder the current directory. Files the program finds by
// bare name (the databases, the merge's temporary archive) are then found beside
// it however it was started, also from a Run value at logon, which starts
// programs in another folder. True on success.
bool SetCurrentDirToProgramDir();
