/*
 * Installs a database line decoder that converts ANSI code page text to UTF-8.
 */
#include "db/win32/uDBAnsiText.h"

#include "db/uBaseDB.h"
#include "util/win32/uWideText.h"

void UseAnsiDatabaseText() {
  SetDBTextDecoder([](std::string_view line) { return AnsiToUtf8(line); });
}
