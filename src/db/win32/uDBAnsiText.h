#pragma once
// Makes the databases read their record texts in the ANSI code page of this
// machine and hold them as UTF-8, as the rest of the program does.
void UseAnsiDatabaseText();
