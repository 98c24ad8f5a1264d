#pragma once
// This machine's quarantine key: 32 random bytes, made once per machine, with
// which every quarantine entry is sealed (removal/uQuarantineSeal.h) by
// HMAC-SHA256. It is kept protected by the system's data protection for the
// machine (CryptProtectData, CRYPTPROTECT_LOCAL_MACHINE), which any account of
// the machine could undo, so the value lies in a registry key whose access
// list lets only Administrators and SYSTEM in: a plain user can neither read
// the key to seal a forged entry nor replace it.
#include <string>

#include "removal/uQuarantineSeal.h"
#include "util/uRegRoots.h"

// Where a key is kept: a REG_BINARY value of a key below a root, always in the
// 64-bit view of a 64-bit Windows, so that the i686 and x86_64 programs share it.
struct TQuarantineKeyPlace {
  TRegRoot Root = kRegLocalMachine;
  std::string Path;   // below the root
  std::string Value;  // the value's name
};

// HKEY_LOCAL_MACHINE\Software\Nettlebane\Quarantine, value "MacKey". The key of
// its own (not Software\Nettlebane itself) carries the administrators' access
// list without taking reading away from anything else kept there.
TQuarantineKeyPlace MachineQuarantineKeyPlace();

// Bytes of the key.
inline constexpr std::size_t kQuarantineKeyBytes = 32;

class TQuarantineKey {
public:
  // The key kept at `place`; not ok() when there is none or it cannot be read
  // (not an administrator, made on another machine, damaged).
  static TQuarantineKey Read(const TQuarantineKeyPlace& place = MachineQuarantineKeyPlace());
  // The same, making the key first when the place holds none. Programs that
  // make it at the same moment take turns (a named mutex), and each returns
  // the key that is stored in the end, so all of them seal alike. A key that is
  // there but cannot be read is never replaced: entries sealed with it would
  // be lost for good.
  static TQuarantineKey ReadOrCreate(const TQuarantineKeyPlace& place = MachineQuarantineKeyPlace());

  TQuarantineKey(TQuarantineKey&& other) noexcept = default;
  TQuarantineKey& operator=(TQuarantineKey&& other) noexcept = default;
  ~TQuarantineKey();

  bool ok() const noexcept { return error_.empty(); }
  // Why the key cannot be used ("this machine's quarantine key ...").
  const std::string& Error() const noexcept { return error_; }
  // HMAC-SHA256 under the key; nothing when the key is not ok() or the system refuses.
  std::optional<std::string> Mac(TMacParts parts) const;
  // A function for the seal's routines; it refers to this key, which must outlive it.
  TQuarantineMac MacFunction() const {
    return [this](TMacParts parts) { return Mac(parts); };
  }

private:
  TQuarantineKey() = default;
  std::string bytes_;
  std::string error_;
  bool absent_ = false;  // nothing kept at the place (as opposed to unreadable)
};
