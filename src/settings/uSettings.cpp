#include "settings/uSettings.h"

TSettings& Settings() {
  static TSettings settings;
  return settings;
}

void TSettings::Load() {
  // Defaults of a fresh installation: logs on, scan on start-up on, the rest off.
  AutorunStartup = false;
  AutoLog = true;
  ScanOnStartup = true;
  LastCheck = 0;
  AutoUpdate = false;
  UseProxy = false;
}
