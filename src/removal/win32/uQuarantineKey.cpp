#include "removal/win32/uQuarantineKey.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "util/win32/uAdminOnlyAccess.h"
#include "util/win32/uCngCrypto.h"
#include "util/win32/uDataProtect.h"
#include "util/win32/uHandles.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uSystemError.h"
#include "util/win32/uWideText.h"

namespace {

// Bound to the protected data: another program's machine secret stored there
// does not read back as a key of ours.
constexpr char kKeyEntropy[] = "Nettlebane quarantine key 1";
// The protected form of 32 bytes is a few hundred bytes; a larger value is
// not ours and is not read.
constexpr DWORD kMaxProtectedKeyBytes = 4096;
// Programs that make the key at once take turns through this mutex, in the
// global namespace so that every session of the machine meets the same one.
constexpr wchar_t kCreationMutex[] = L"Global\\NettlebaneQuarantineKeyCreation";
// Making the key takes milliseconds; a holder that takes longer is stuck.
constexpr DWORD kCreationWaitMs = 10000;
// The key is shared by the i686 and x86_64 programs: always the 64-bit view
// (a 32-bit Windows has one view and ignores the flag).
constexpr REGSAM kKeyView = KEY_WOW64_64KEY;

std::string PlaceText(const TQuarantineKeyPlace& place) {
  return std::string(RegRootName(place.Root)) + "\\" + place.Path + " (" + place.Value + ")";
}

// Holds a named mutex from a wait that got it until the end of the scope.
class TMutexTurn {
public:
  explicit TMutexTurn(HANDLE mutex) : mutex_(mutex) {
    const DWORD waited = WaitForSingleObject(mutex, kCreationWaitMs);
    // An abandoned mutex is owned as well: its holder ended, the key is read again below.
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  }
  ~TMutexTurn() {
    if (held_) ReleaseMutex(mutex_);
  }
  TMutexTurn(const TMutexTurn&) = delete;
  TMutexTurn& operator=(const TMutexTurn&) = delete;
  bool held() const noexcept { return held_; }

private:
  HANDLE mutex_;
  bool held_ = false;
};

// Makes a new key at the place, with the administrators' access list on its
// registry key from the start. Empty on success, else why not.
std::string StoreNewKey(const TQuarantineKeyPlace& place) {
  const auto bytes = SystemRandomBytes(kQuarantineKeyBytes);
  if (!bytes) return "no random bytes for the quarantine key";
  const auto protectedKey = ProtectForMachine(*bytes, kKeyEntropy);
  if (!protectedKey) return "the system would not protect the quarantine key";
  TAdminOnlySecurity security(KEY_ALL_ACCESS);
  if (!security.ok()) return security.Error();
  TRegKey key;
  const LONG created =
      RegCreateKeyExW(RootKeyToHKey(place.Root), Utf8ToWide(place.Path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS | kKeyView, security.Attributes(), key.put(), nullptr);
  if (created != ERROR_SUCCESS) return CallFailureText("Cannot make " + PlaceText(place), "RegCreateKeyExW", created);
  // A key that was there already keeps the list it had: it gets ours before
  // the secret goes in.
  std::string error;
  if (!RestrictKeyToAdministrators(key.get(), &error)) return error;
  const LONG set = RegSetValueExW(key.get(), Utf8ToWide(place.Value).c_str(), 0, REG_BINARY, protectedKey->data(),
                                  static_cast<DWORD>(protectedKey->size()));
  if (set != ERROR_SUCCESS) return CallFailureText("Cannot store " + PlaceText(place), "RegSetValueExW", set);
  return "";
}

}  // namespace

TQuarantineKeyPlace MachineQuarantineKeyPlace() {
  return {kRegLocalMachine, "Software\\Nettlebane\\Quarantine", "MacKey"};
}

TQuarantineKey::~TQuarantineKey() {
  if (!bytes_.empty()) SecureZeroMemory(bytes_.data(), bytes_.size());
}

TQuarantineKey TQuarantineKey::Read(const TQuarantineKeyPlace& place) {
  TQuarantineKey key;
  const std::string where = "this machine's quarantine key " + PlaceText(place);
  TRegKey regKey;
  const LONG opened = RegOpenKeyExW(RootKeyToHKey(place.Root), Utf8ToWide(place.Path).c_str(), 0,
                                    KEY_QUERY_VALUE | kKeyView, regKey.put());
  DWORD type = 0, size = 0;
  const std::wstring value = Utf8ToWide(place.Value);
  LONG queried = opened;
  if (opened == ERROR_SUCCESS) queried = RegQueryValueExW(regKey.get(), value.c_str(), nullptr, &type, nullptr, &size);
  if (queried == ERROR_FILE_NOT_FOUND) {
    key.absent_ = true;
    key.error_ = "this machine has no quarantine key yet (" + PlaceText(place) + ")";
    return key;
  }
  if (queried == ERROR_ACCESS_DENIED) {
    key.error_ = where + " can only be read by administrators";
    return key;
  }
  if (queried != ERROR_SUCCESS) {
    key.error_ = CallFailureText("Cannot read " + where, "RegQueryValueExW", queried);
    return key;
  }
  std::vector<std::uint8_t> data(size);
  if (type != REG_BINARY || size == 0 || size > kMaxProtectedKeyBytes ||
      RegQueryValueExW(regKey.get(), value.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS ||
      type != REG_BINARY) {
    key.error_ = where + " is damaged";
    return key;
  }
  data.resize(size);
  auto bytes = UnprotectForMachine(data, kKeyEntropy);
  if (!bytes || bytes->size() != kQuarantineKeyBytes) {
    if (bytes) SecureZeroMemory(bytes->data(), bytes->size());
    key.error_ = where + " cannot be unprotected (made on another machine, or damaged)";
    return key;
  }
  key.bytes_ = std::move(*bytes);
  return key;
}

TQuarantineKey TQuarantineKey::ReadOrCreate(const TQuarantineKeyPlace& place) {
  TQuarantineKey key = Read(place);
  if (!key.absent_) return key;
  TKernelHandle mutex(CreateMutexW(nullptr, FALSE, kCreationMutex));
  if (!mutex) {
    key.error_ = CallFailureText("Cannot make this machine's quarantine key", "CreateMutexW", GetLastError());
    return key;
  }
  TMutexTurn turn(mutex.get());
  if (!turn.held()) {
    key.error_ = "Cannot make this machine's quarantine key: another program holds its creation too long";
    return key;
  }
  // Another program may have made it while this one waited: that one counts.
  key = Read(place);
  if (!key.absent_) return key;
  const std::string error = StoreNewKey(place);
  if (!error.empty()) {
    key.error_ = error;
    return key;
  }
  // What is stored is what every program seals with.
  return Read(place);
}

std::optional<std::string> TQuarantineKey::Mac(TMacParts parts) const {
  if (!ok()) return std::nullopt;
  return HmacSha256(bytes_, parts);
}
