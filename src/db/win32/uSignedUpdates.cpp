/*
 * Checks update signatures with the system's cryptography against the compiled-in trusted keys. On
 * first use, TUpdateVerifier opens SHA-256 and RSA providers and imports every trusted key it can
 * parse. Verify hashes the content and accepts the signature when any one key verifies it.
 * UseSignedUpdates installs this check together with the unsigned-file policy read from the
 * registry.
 */
#include "db/win32/uSignedUpdates.h"

#include <windows.h>
#include <bcrypt.h>

#include <climits>
#include <vector>

#include "db/uRsaPublicKey.h"
#include "db/uUpdateKeys.h"
#include "db/uUpdateSignature.h"
#include "util/uErrors.h"
#include "util/win32/uHandles.h"
#include "util/win32/uRegistry.h"

namespace {

constexpr ULONG kSha256Bytes = 32;

// BCryptHash, one call for the whole hash, is there from Windows 10 on; the
// program also runs where it is not, and then takes the three calls it stands for.
using TBCryptHashCall = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, PUCHAR, ULONG, PUCHAR, ULONG);

class TUpdateVerifier {
public:
  TUpdateVerifier() {
    // If either provider fails to open, keys_ stays empty and Verify refuses every signature.
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(sha256_.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(rsa_.put(), BCRYPT_RSA_ALGORITHM, nullptr, 0))) {
      return;  // no key then: every signature fails
    }
    if (HMODULE bcrypt = GetModuleHandleW(L"bcrypt.dll")) {
      hashCall_ = reinterpret_cast<TBCryptHashCall>(
          reinterpret_cast<void*>(GetProcAddress(bcrypt, "BCryptHash")));
    }
    // A key that fails to parse or import is skipped, so one bad key file leaves the others
    // usable.
    for (const TTrustedUpdateKey& trusted : TrustedUpdateKeys()) {
      const auto key = ParseRsaPublicKeyPem(trusted.pem);
      if (!key) continue;
      std::string blob = RsaPublicBlob(*key);
      TBcryptKey imported;
      if (BCRYPT_SUCCESS(BCryptImportKeyPair(rsa_.get(), nullptr, BCRYPT_RSAPUBLIC_BLOB, imported.put(),
                                             reinterpret_cast<PUCHAR>(blob.data()),
                                             static_cast<ULONG>(blob.size()), 0))) {
        keys_.push_back(std::move(imported));
      }
    }
  }

  bool Verify(std::string_view content, std::string_view signature) const {
    // Sizes above ULONG_MAX are refused before the casts to ULONG below, which would otherwise cut
    // them short.
    if (keys_.empty() || content.size() > ULONG_MAX || signature.empty() || signature.size() > ULONG_MAX) return false;
    UCHAR hash[kSha256Bytes];
    if (!Hash(content, hash)) return false;
    std::string copy(signature);  // the call takes a writable pointer
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
    for (const TBcryptKey& key : keys_) {
      // A status of zero is success; when a key fails, the loop goes on, since a later key may
      // still match.
      if (BCryptVerifySignature(key.get(), &padding, hash, kSha256Bytes, reinterpret_cast<PUCHAR>(copy.data()),
                                static_cast<ULONG>(copy.size()), BCRYPT_PAD_PKCS1) == 0) {
        return true;
      }
    }
    return false;
  }

private:
  bool Hash(std::string_view content, UCHAR (&hash)[kSha256Bytes]) const {
    auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(content.data()));
    const auto size = static_cast<ULONG>(content.size());
    // Uses the one-call hash when bcrypt exports it; otherwise it creates a hash object, feeds it
    // the bytes and finishes it.
    if (hashCall_) return BCRYPT_SUCCESS(hashCall_(sha256_.get(), nullptr, 0, bytes, size, hash, kSha256Bytes));
    TBcryptHash state;
    return BCRYPT_SUCCESS(BCryptCreateHash(sha256_.get(), state.put(), nullptr, 0, nullptr, 0, 0)) &&
           BCRYPT_SUCCESS(BCryptHashData(state.get(), bytes, size, 0)) &&
           BCRYPT_SUCCESS(BCryptFinishHash(state.get(), hash, kSha256Bytes, 0));
  }

  TBcryptAlgorithm sha256_;
  TBcryptAlgorithm rsa_;
  TBCryptHashCall hashCall_ = nullptr;
  std::vector<TBcryptKey> keys_;
};

const TUpdateVerifier& Verifier() {
  static const TUpdateVerifier verifier;  // made once, on first use, by whichever thread comes first
  return verifier;
}

}  // namespace

bool VerifyUpdateSignature(std::string_view content, std::string_view signature) {
  return Verifier().Verify(content, signature);
}

bool UnsignedUpdatesAllowed() {
  const TRegKey key = OpenRegKey(kRegLocalMachine, kUpdatePolicyKeyPath, KEY_QUERY_VALUE);
  if (!key) return false;
  try {
    // Only a value of exactly 1 allows unsigned files; a missing value counts as 0.
    return ReadRegIntegerIfPresent(key.get(), kAllowUnsignedUpdatesValueName).value_or(0) == 1;
  } catch (const ENbError&) {
    return false;  // a value of another type allows nothing
  }
}

// Reads the policy once, at this call; a later registry change takes effect only at the next call.
void UseSignedUpdates() { UseSignedUpdates(UnsignedUpdatesAllowed()); }

void UseSignedUpdates(bool allowUnsigned) { SetUpdateSigning({VerifyUpdateSignature, allowUnsigned}); }
