/*
 * Wraps CryptProtectData and CryptUnprotectData for two scopes. The user functions pass no entropy
 * and no flag. The machine functions pass the caller's entropy, and add CRYPTPROTECT_LOCAL_MACHINE
 * when protecting. Empty input is settled before any system call: for the user scope it succeeds
 * as empty, for the machine scope it gives nothing.
 */
#include "util/win32/uDataProtect.h"

#include <windows.h>
#include <dpapi.h>

#include "util/win32/uHandles.h"

namespace {

// The cast only satisfies DATA_BLOB's non-const pointer; these blobs are only read.
DATA_BLOB Blob(std::string_view bytes) {
  return {static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

std::optional<std::vector<std::uint8_t>> Protect(std::string_view bytes, const DATA_BLOB* entropy, DWORD flags) {
  DATA_BLOB in = Blob(bytes);
  DATA_BLOB out{};
  // CRYPTPROTECT_UI_FORBIDDEN makes the call fail instead of showing a prompt.
  if (!CryptProtectData(&in, nullptr, const_cast<DATA_BLOB*>(entropy), nullptr, nullptr,
                        CRYPTPROTECT_UI_FORBIDDEN | flags, &out))
    return {};
  // The owner frees the system's buffer with LocalFree, after the copy on the next line has been
  // made.
  TLocalMemory owner(out.pbData);  // the system allocated the output
  return std::vector<std::uint8_t>(out.pbData, out.pbData + out.cbData);
}

std::optional<std::string> Unprotect(const std::vector<std::uint8_t>& data, const DATA_BLOB* entropy) {
  DATA_BLOB in{static_cast<DWORD>(data.size()), const_cast<BYTE*>(data.data())};
  DATA_BLOB out{};
  // No scope flag is passed here: the same call reads back both the user form and the machine
  // form.
  if (!CryptUnprotectData(&in, nullptr, const_cast<DATA_BLOB*>(entropy), nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
    return {};
  TLocalMemory owner(out.pbData);  // the system allocated the output
  std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
  // The plaintext is wiped from the system's buffer before LocalFree releases it, leaving only the
  // returned copy.
  SecureZeroMemory(out.pbData, out.cbData);
  return bytes;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ProtectForUser(std::string_view text) {
  if (text.empty()) return std::vector<std::uint8_t>();
  return Protect(text, nullptr, 0);
}

std::optional<std::string> UnprotectForUser(const std::vector<std::uint8_t>& data) {
  if (data.empty()) return std::string();
  return Unprotect(data, nullptr);
}

std::optional<std::vector<std::uint8_t>> ProtectForMachine(std::string_view bytes, std::string_view entropy) {
  if (bytes.empty()) return {};
  const DATA_BLOB salt = Blob(entropy);
  return Protect(bytes, &salt, CRYPTPROTECT_LOCAL_MACHINE);
}

std::optional<std::string> UnprotectForMachine(const std::vector<std::uint8_t>& data, std::string_view entropy) {
  if (data.empty()) return {};
  const DATA_BLOB salt = Blob(entropy);
  return Unprotect(data, &salt);
}
