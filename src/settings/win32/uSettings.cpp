// The preferences in the current user's registry, each written the moment it
// changes, and the program's autorun value.
#include "settings/uSettings.h"

#include <windows.h>

#include <cstring>

#include "http/uHttpProxy.h"
#include "util/uErrors.h"
#include "util/uRegRoots.h"
#include "util/win32/uDataProtect.h"
#include "util/win32/uProgram.h"
#include "util/win32/uRegistry.h"

namespace {

constexpr char kSettingsKey[] = "Software\\Nettlebane";
constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kAutorunValue[] = "Nettlebane";
// The argument the autorun command passes; the program does not read it.
constexpr char kAutorunArgument[] = " 0";

constexpr char kAutoUpdate[] = "AutoUpdate";
constexpr char kAutoLog[] = "AutoLog";
constexpr char kAutorunStartup[] = "AutorunStartup";
constexpr char kScanOnStartup[] = "ScanOnStartup";
constexpr char kUseProxy[] = "UseProxy";
constexpr char kLastCheck[] = "LastCheck";
constexpr char kProxyAddr[] = "ProxyAddr";
constexpr char kProxyPort[] = "ProxyPort";
constexpr char kProxyUserName[] = "ProxyUserName";
// Earlier versions kept the password as plain text that any program of the user
// could read; it is now kept protected for the user under its own name. A plain
// value found is read once and replaced by the protected one.
constexpr char kPlainProxyPassword[] = "ProxyPassword";
constexpr char kProtectedProxyPassword[] = "ProxyPasswordProtected";

constexpr char kInvalidDataType[] = "Invalid data type for '%s'";

// Defaults of a value that is not stored.
constexpr bool kDefaultAutoUpdate = false;
constexpr bool kDefaultAutoLog = true;
constexpr bool kDefaultAutorunStartup = false;
constexpr bool kDefaultScanOnStartup = true;
constexpr bool kDefaultUseProxy = false;

TRegKey SettingsKey() { return CreateRegKey(kRegCurrentUser, kSettingsKey); }

bool ReadBool(HKEY key, const char* name, bool fallback) {
  if (!RegValueExists(key, name)) return fallback;
  return ReadRegInteger(key, name) != 0;
}

// Exactly eight bytes of REG_BINARY: a double counting days since 1899-12-30.
double ReadLastCheck(HKEY key) {
  if (!RegValueExists(key, kLastCheck)) return 0;
  const std::vector<std::uint8_t> data = ReadRegBinary(key, kLastCheck);
  double value = 0;
  if (data.size() != sizeof value) throw ENbError(FormatError(kInvalidDataType, std::string(kLastCheck)));
  std::memcpy(&value, data.data(), sizeof value);
  return value;
}

// Stores the password protected and removes any plain copy. When the system
// cannot protect it, it is kept in memory only: never written as plain text.
void StorePassword(HKEY key, const std::string& password) {
  const std::optional<std::vector<std::uint8_t>> sealed = ProtectForUser(password);
  if (!sealed || !WriteRegBinary(key, kProtectedProxyPassword, *sealed)) return;
  DeleteRegValue(key, kPlainProxyPassword);
}

std::string ReadPassword(HKEY key) {
  if (RegValueExists(key, kPlainProxyPassword)) {
    // Left by an earlier version (which writes only this value, so it is the newest).
    std::string plain = ReadRegString(key, kPlainProxyPassword);
    StorePassword(key, plain);
    return plain;
  }
  if (!RegValueExists(key, kProtectedProxyPassword)) return {};
  // Data protected for another account or machine (a copied profile) cannot be
  // read back: the password is then empty, as if none was stored.
  return UnprotectForUser(ReadRegBinary(key, kProtectedProxyPassword)).value_or(std::string());
}

// The registry writers of the setters. A value that cannot be written keeps its
// new value in memory for this run only; nothing is shown.
void WriteBoolValue(const char* name, bool value) {
  if (TRegKey key = SettingsKey()) WriteRegInteger(key.get(), name, value ? 1u : 0u);
}

void WriteStringValue(const char* name, const std::string& value) {
  if (TRegKey key = SettingsKey()) WriteRegString(key.get(), name, value);
}

void WriteFloatValue(const char* name, double value) {
  std::vector<std::uint8_t> data(sizeof value);
  std::memcpy(data.data(), &value, sizeof value);
  if (TRegKey key = SettingsKey()) WriteRegBinary(key.get(), name, data);
}

}  // namespace

TSettings& Settings() {
  static TSettings settings;
  return settings;
}

void TSettings::Load() {
  TRegKey key = SettingsKey();
  if (!key) return;
  try {
    THttpProxy& proxy = HttpProxy();
    proxy.UserName = ReadRegString(key.get(), kProxyUserName);
    proxy.Password = ReadPassword(key.get());
    proxy.Addr = ReadRegString(key.get(), kProxyAddr);
    proxy.Port = ReadRegString(key.get(), kProxyPort);
    AutoUpdate = ReadBool(key.get(), kAutoUpdate, kDefaultAutoUpdate);
    AutoLog = ReadBool(key.get(), kAutoLog, kDefaultAutoLog);
    AutorunStartup = ReadBool(key.get(), kAutorunStartup, kDefaultAutorunStartup);
    ScanOnStartup = ReadBool(key.get(), kScanOnStartup, kDefaultScanOnStartup);
    UseProxy = ReadBool(key.get(), kUseProxy, kDefaultUseProxy);
    LastCheck = ReadLastCheck(key.get());
  } catch (const ENbError&) {
    // A value of the wrong type ends the reading there: it and the values after
    // it keep what this object held before, and start-up goes on.
  }
}

void TSettings::SetAutoLog(bool value) {
  AutoLog = value;
  WriteBoolValue(kAutoLog, value);
}

void TSettings::SetAutorunStartup(bool value) {
  AutorunStartup = value;
  WriteBoolValue(kAutorunStartup, value);
  SetAutorun(value);
}

void TSettings::SetAutoUpdate(bool value) {
  AutoUpdate = value;
  WriteBoolValue(kAutoUpdate, value);
}

void TSettings::SetScanOnStartup(bool value) {
  ScanOnStartup = value;
  WriteBoolValue(kScanOnStartup, value);
}

void TSettings::SetUseProxy(bool value) {
  UseProxy = value;
  WriteBoolValue(kUseProxy, value);
}

void TSettings::SetLastCheck(double value) {
  LastCheck = value;
  WriteFloatValue(kLastCheck, value);
}

void TSettings::SetProxyAddr(const std::string& value) {
  HttpProxy().Addr = value;
  WriteStringValue(kProxyAddr, value);
}

void TSettings::SetProxyPort(const std::string& value) {
  HttpProxy().Port = value;
  WriteStringValue(kProxyPort, value);
}

void TSettings::SetProxyUserName(const std::string& value) {
  HttpProxy().UserName = value;
  WriteStringValue(kProxyUserName, value);
}

void TSettings::SetProxyPassword(const std::string& value) {
  HttpProxy().Password = value;
  if (TRegKey key = SettingsKey()) StorePassword(key.get(), value);
}

std::string TSettings::GetProxyAddr() const { return HttpProxy().Addr; }
std::string TSettings::GetProxyPort() const { return HttpProxy().Port; }
std::string TSettings::GetProxyUserName() const { return HttpProxy().UserName; }
std::string TSettings::GetProxyPassword() const { return HttpProxy().Password; }

void TSettings::SetAutorun(bool on) {
  TRegKey key = CreateRegKey(kRegCurrentUser, kRunKey);
  if (!key) return;  // swallowed like every settings write: nothing is shown
  if (on)
    WriteRegString(key.get(), kAutorunValue, "\"" + ProgramFileName() + "\"" + kAutorunArgument);
  else
    DeleteRegValue(key.get(), kAutorunValue);
}
