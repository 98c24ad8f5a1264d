#include "update/win32/uUpdateHostSupport.h"

#include <windows.h>

#include "settings/uSettings.h"
#include "util/uUtils.h"
#include "util/win32/uLocalDate.h"

namespace {

// Suffix of a download being written; no merge mask matches it.
constexpr char kPartialSuffix[] = ".part";

}  // namespace

std::string NowDateTimeText() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return ShortDateText(now) + " " + TimeText(now);
}

bool SaveUpdateFileIn(const std::string& updatesDir, const std::string& name, const std::string& bytes) {
  CreateDirectories(updatesDir);  // a failure shows in the write below
  const std::string target = updatesDir + name;
  const std::string partial = target + kPartialSuffix;
  if (WriteStringToFile(partial, bytes) != TFileError::None || !MoveFileOver(partial, target)) {
    DeleteFileNamed(partial);
    return false;
  }
  return true;
}

void StoreLastCheckNow() { Settings().SetLastCheck(NowDateTime()); }
