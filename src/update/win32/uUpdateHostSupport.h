#pragma once
// What the window's and the console's update hosts share on Windows.
#include <string>

#include "update/uUpdateRun.h"

// The current local date and time in the user's short date and long time formats.
std::string NowDateTimeText();
// Saves a downloaded update file as updatesDir + name (the name already checked
// to be a plain update file name), creating the folder. Written under a
// temporary name first, so a half-written file is never taken for an update.
bool SaveUpdateFileIn(const std::string& updatesDir, const std::string& name, const std::string& bytes);
// Records a successful check in the settings (LastCheck, now).
void StoreLastCheckNow();
