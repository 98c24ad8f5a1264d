#include "update/win32/uUpdateServerAddress.h"

#include "update/uUpdateServer.h"
#include "util/uErrors.h"
#include "util/win32/uRegistry.h"

std::string UpdateServerAddress(const std::string& override) {
  if (!override.empty()) return override;
  // Opened for reading only: looking up an address never creates the key.
  if (TRegKey key = OpenRegKey(kRegCurrentUser, kSettingsKeyPath, KEY_QUERY_VALUE)) {
    try {
      if (RegValueExists(key.get(), kUpdateServerValueName)) {
        std::string address = ReadRegString(key.get(), kUpdateServerValueName);
        if (!address.empty()) return address;
      }
    } catch (const ENbError&) {
      // A value of another type is no address: the default serves.
    }
  }
  return kDefaultUpdateServer;
}
