#pragma once
// Where the update run goes: the list request, the downloads and the version
// check share one base address.
#include <string>

// The vendor's update server, used unless the registry or the command line names another.
inline constexpr char kDefaultUpdateServer[] = "http://update.nettlebane.com/";
// A REG_SZ under the settings key holding a base address such as
// http://127.0.0.1:8080/: a mirror or a test server.
inline constexpr char kUpdateServerValueName[] = "UpdateServer";
inline constexpr char kSettingsKeyPath[] = "Software\\Nettlebane";
