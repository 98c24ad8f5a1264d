/*
 * Keeps one process-wide preferences object whose Load resets the fields to fresh-installation
 * defaults. The flag and date setters assign their own fields, while the four proxy texts are
 * stored on and read from the HTTP client's HttpProxy() object, so both sides see a single copy.
 */
#include "settings/uSettings.h"

#include "http/uHttpProxy.h"

// Persistence is not written yet: the setters keep their value in memory only.

TSettings& Settings() {
  // Built on the first call and shared by every caller for the rest of the process.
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

void TSettings::SetAutoLog(bool value) { AutoLog = value; }
void TSettings::SetAutorunStartup(bool value) {
  AutorunStartup = value;
  SetAutorun(value);
}
void TSettings::SetAutoUpdate(bool value) { AutoUpdate = value; }
void TSettings::SetScanOnStartup(bool value) { ScanOnStartup = value; }
void TSettings::SetUseProxy(bool value) { UseProxy = value; }
void TSettings::SetLastCheck(double value) { LastCheck = value; }
// Writes straight into the shared proxy object, so the HTTP client sees the change at once.
void TSettings::SetProxyAddr(const std::string& value) { HttpProxy().Addr = value; }
void TSettings::SetProxyPort(const std::string& value) { HttpProxy().Port = value; }
void TSettings::SetProxyUserName(const std::string& value) { HttpProxy().UserName = value; }
void TSettings::SetProxyPassword(const std::string& value) { HttpProxy().Password = value; }

std::string TSettings::GetProxyAddr() const { return HttpProxy().Addr; }
std::string TSettings::GetProxyPort() const { return HttpProxy().Port; }
std::string TSettings::GetProxyUserName() const { return HttpProxy().UserName; }
std::string TSettings::GetProxyPassword() const { return HttpProxy().Password; }

void TSettings::SetAutorun(bool) {}
