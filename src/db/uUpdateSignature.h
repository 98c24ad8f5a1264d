#pragma once
// Every update file is signed by the update service: beside `NAME` lies
// `NAME.sig`, the raw RSA PKCS#1 v1.5 signature over the file's SHA-256, as
// `openssl dgst -sha256 -sign key.pem -out NAME.sig NAME` writes it. A merge
// takes only files a trusted key signed (uUpdateKeys.h), checked on the very
// bytes it merges. Which check is up to the program: the Windows programs
// install the system's (db/win32/uSignedUpdates.h); without one nothing is
// checked, which is right for the host tools and tests that merge files they
// made themselves.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

inline constexpr char kUpdateSignatureSuffix[] = ".sig";
// A signature of an 8192-bit key is 1,024 bytes: a larger file is no signature
// and is not read whole.
inline constexpr std::size_t kMaxUpdateSignatureBytes = 1024;

// True when a trusted key signed exactly these bytes.
using TUpdateSignatureCheck = std::function<bool(std::string_view content, std::string_view signature)>;

struct TUpdateSigning {
  TUpdateSignatureCheck verify;  // empty: signatures are not checked
  // A file with no signature beside it is taken, for a server that signs
  // nothing. A signature that is there must still verify.
  bool allowUnsigned = false;
};
// Installs a check (an empty one restores the default) and returns the previous.
TUpdateSigning SetUpdateSigning(TUpdateSigning signing);

enum class TUpdateTrust {
  Trusted,          // a trusted key signed it
  Unchecked,        // no check is installed
  UnsignedAllowed,  // no signature, and unsigned files are allowed
  Unsigned,         // no signature
  BadSignature,     // a signature that is not a trusted key's over these bytes
};
constexpr bool IsTaken(TUpdateTrust trust) {
  return trust == TUpdateTrust::Trusted || trust == TUpdateTrust::Unchecked || trust == TUpdateTrust::UnsignedAllowed;
}

// The signature file of an update file.
std::string UpdateSignatureFile(const std::string& updateFile);
// Reads the signature beside updateFile and asks the installed check whether
// it signs `content` (the bytes the caller read from updateFile). A signature
// file that is there but cannot be read, or is too long, is a bad signature,
// never a missing one.
TUpdateTrust CheckUpdateSignature(const std::string& updateFile, std::string_view content);
