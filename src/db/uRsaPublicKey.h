#pragma once
// An RSA public key read from its PEM text ("BEGIN PUBLIC KEY", as
// `openssl pkey -pubout` writes it, or "BEGIN RSA PUBLIC KEY"), and the same
// key in the layout the system's cryptography takes (a BCRYPT_RSAPUBLIC_BLOB:
// six little-endian 32-bit fields, then exponent and modulus big-endian).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct TRsaPublicKey {
  std::string modulus;   // big-endian, no leading zero byte
  std::string exponent;  // big-endian, no leading zero byte
  std::size_t Bits() const noexcept;
};

// Nothing for a text that is not one well-formed RSA public key.
std::optional<TRsaPublicKey> ParseRsaPublicKeyPem(std::string_view pem);

// The 'RSA1' magic of a public key blob.
inline constexpr unsigned kRsaPublicBlobMagic = 0x31415352;
std::string RsaPublicBlob(const TRsaPublicKey& key);
