#include "app/win32/uProgramInit.h"

#include <windows.h>

#include "db/uBaseDB.h"
#include "db/win32/uMergeLockFile.h"
#include "db/win32/uSignedUpdates.h"
#include "removal/uMalwareCollector.h"
#include "removal/win32/uQuarantineStore.h"
#include "removal/win32/uRemovalRoutines.h"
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
    MessageBoxW(Application().DialogOwner(), Utf8ToWide(text).c_str(), Utf8ToWide(Application().Title).c_str(),
                MB_OK);
  });
  // An update here and one of `nbscan --update` merge into the same files by turns.
  UseMergeLockFiles();
  // Only update files a trusted key signed are merged.
  UseSignedUpdates();
  // The removal engine's notices (a service that would not stop, a quarantine
  // copy that could not be made) and its quarantine beside the program.
  InstallRemovalRoutines(MalwareCollector(), {ProgramQuarantineDir(), [](const std::string& text) {
                           // Over the window the removal was started from, which it keeps disabled.
                           MessageBoxW(Application().DialogOwner(), Utf8ToWide(text).c_str(), L"Information",
                                       MB_OK | MB_ICONINFORMATION);
                         }});
}
