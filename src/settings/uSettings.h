#pragma once
#include <string>

// The user's preferences. One object per process, reached through Settings().
// Fields are false or zero until Load runs. Each setter assigns the value and
// writes it through to the registry at once; the proxy texts live with the HTTP
// client (HttpProxy()), and the getters read them there.
class TSettings {
public:
  bool AutorunStartup = false;
  bool AutoLog = false;
  bool ScanOnStartup = false;
  double LastCheck = 0;  // days since 1899-12-30; 0: never checked
  bool AutoUpdate = false;
  bool UseProxy = false;

  // Reads every preference from HKEY_CURRENT_USER\Software\Nettlebane (creating
  // the key): the four proxy texts, AutoUpdate, AutoLog, AutorunStartup,
  // ScanOnStartup, UseProxy, LastCheck, in this order. A preference that is not
  // stored takes its default (AutoLog and ScanOnStartup on, the rest off or empty).
  // A value of the wrong type stops the reading there; it and the later ones
  // keep their previous values. The proxy password is kept protected for the
  // user; a plain "ProxyPassword" of an earlier version is read and replaced.
  void Load();

  void SetAutoLog(bool value);
  void SetAutorunStartup(bool value);  // also creates or deletes the autorun value
  void SetAutoUpdate(bool value);
  void SetScanOnStartup(bool value);
  void SetUseProxy(bool value);
  void SetLastCheck(double value);
  void SetProxyAddr(const std::string& value);
  void SetProxyPort(const std::string& value);
  void SetProxyUserName(const std::string& value);
  void SetProxyPassword(const std::string& value);

  std::string GetProxyAddr() const;
  std::string GetProxyPort() const;
  std::string GetProxyUserName() const;
  std::string GetProxyPassword() const;

  // Creates (On) or deletes the program's autorun value.
  void SetAutorun(bool on);
};

TSettings& Settings();
