#include "app/win32/uProgramInit.h"

#include <windows.h>

#include "db/uBaseDB.h"
#include "util/uUtils.h"
#include "util/win32/uProgram.h"
#include "util/win32/uWideText.h"
#include "widgets/win32/uApplication.h"

namespace {

// Database versions are written and read with the user's decimal separator.
void UseUserDecimalSeparator() {
  char separator[8] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator) > 1) {
    SetDecimalSeparator(separator[0]);
  }
}

}  // namespace

void InitializeProgram() {
  // First of all: the database files are opened by bare name, and a start from
  // the Run value at logon does not begin in the program's folder.
  SetCurrentDirToProgramDir();
  UseUserDecimalSeparator();
  // Database records and scan logs are ANSI text; the program holds UTF-8.
  UseAnsiStoredText();
  // A malformed database line is reported in a modal box; loading goes on after it.
  SetDBMessageHook([](const std::string& text) {
    MessageBoxW(GetActiveWindow(), Utf8ToWide(text).c_str(), Utf8ToWide(Application().Title).c_str(), MB_OK);
  });
}
