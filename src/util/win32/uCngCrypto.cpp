/*
 * Computes HMAC-SHA256 through a CNG provider opened in HMAC mode, and draws random bytes from the
 * system's preferred generator. Each result is either complete or nothing. Every handle is held by
 * an owner from uHandles.h, so each early return releases what was opened.
 */
#include "util/win32/uCngCrypto.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <vector>

#include "util/win32/uHandles.h"

namespace {

// BCryptHashData takes a 32-bit length: longer parts go in pieces of this size.
constexpr std::size_t kHashChunkBytes = 1u << 30;

// NTSTATUS success and informational codes are non-negative; warning and error codes have the high
// bit set.
bool Succeeded(NTSTATUS status) { return status >= 0; }

PUCHAR Bytes(std::string_view text) { return reinterpret_cast<PUCHAR>(const_cast<char*>(text.data())); }

}  // namespace

std::optional<std::string> HmacSha256(std::string_view key, std::span<const std::string_view> parts) {
  TBcryptAlgorithm algorithm;
  if (!Succeeded(
          BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
    return std::nullopt;
  // The hash object's memory is the caller's on every Windows (a null buffer is
  // accepted only from Windows 7 on).
  DWORD objectSize = 0, got = 0;
  if (!Succeeded(BCryptGetProperty(algorithm.get(), BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectSize),
                                   sizeof objectSize, &got, 0)))
    return std::nullopt;
  // The size is forced to at least 1 so the buffer always has a real address to hand over.
  std::vector<UCHAR> object(std::max<DWORD>(objectSize, 1));
  // Declared after the object buffer and the provider, so the hash is destroyed before the memory
  // it lives in and before the provider.
  TBcryptHash hash;
  if (!Succeeded(BCryptCreateHash(algorithm.get(), hash.put(), object.data(), static_cast<ULONG>(object.size()),
                                  Bytes(key), static_cast<ULONG>(key.size()), 0)))
    return std::nullopt;
  for (std::string_view part : parts) {
    while (!part.empty()) {
      // For example, a 3 GiB part goes in as three calls of 1 GiB each.
      const std::size_t size = std::min(part.size(), kHashChunkBytes);
      if (!Succeeded(BCryptHashData(hash.get(), Bytes(part), static_cast<ULONG>(size), 0))) return std::nullopt;
      part.remove_prefix(size);
    }
  }
  // The buffer is exactly the digest length, which BCryptFinishHash requires.
  std::string mac(kHmacSha256Bytes, '\0');
  if (!Succeeded(BCryptFinishHash(hash.get(), Bytes(mac), static_cast<ULONG>(mac.size()), 0))) return std::nullopt;
  return mac;
}

std::optional<std::string> SystemRandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  // A zero count returns an empty string without calling the generator.
  if (count > 0 &&
      !Succeeded(BCryptGenRandom(nullptr, Bytes(bytes), static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    return std::nullopt;
  return bytes;
}
