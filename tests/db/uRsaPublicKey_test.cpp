#include "db/uRsaPublicKey.h"

#include <gtest/gtest.h>

#include "db/uUpdateKeys.h"

namespace {

std::uint32_t Field(const std::string& blob, std::size_t index) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(blob[4 * index + i]);
  return value;
}

}  // namespace

// Every compiled-in key is an RSA key of at least 3072 bits, and its blob has
// the layout the system's import takes: magic, bits, sizes, exponent, modulus.
TEST(UpdateKeys, EveryTrustedKeyIsAnRsaKeyOfAtLeast3072Bits) {
  ASSERT_FALSE(TrustedUpdateKeys().empty());
  bool release = false;
  for (const TTrustedUpdateKey& trusted : TrustedUpdateKeys()) {
    SCOPED_TRACE(std::string(trusted.name));
    release = release || trusted.name == "update-release";
    const auto key = ParseRsaPublicKeyPem(trusted.pem);
    ASSERT_TRUE(key.has_value());
    EXPECT_GE(key->Bits(), 3072u);
    EXPECT_EQ(key->exponent, std::string("\x01\x00\x01", 3));
    const std::string blob = RsaPublicBlob(*key);
    ASSERT_EQ(blob.size(), 24 + key->exponent.size() + key->modulus.size());
    EXPECT_EQ(Field(blob, 0), kRsaPublicBlobMagic);
    EXPECT_EQ(Field(blob, 1), key->Bits());
    EXPECT_EQ(Field(blob, 2), key->exponent.size());
    EXPECT_EQ(Field(blob, 3), key->modulus.size());
    EXPECT_EQ(Field(blob, 4), 0u);
    EXPECT_EQ(Field(blob, 5), 0u);
    EXPECT_EQ(blob.substr(24 + key->exponent.size()), key->modulus);
  }
  EXPECT_TRUE(release);
}

TEST(RsaPublicKey, ReadsBothArmoursAndRefusesAnythingElse) {
  // A toy key (modulus 0xC5 = 197, exponent 3): small enough to write by hand.
  // RSAPublicKey: 30 07 02 02 00 C5 02 01 03 (the 00 keeps 0xC5 positive);
  // SubjectPublicKeyInfo: SEQUENCE { SEQUENCE { rsaEncryption, NULL }, BIT STRING { RSAPublicKey } }
  const std::string spki = "-----BEGIN PUBLIC KEY-----\nMBswDQYJKoZIhvcNAQEBBQADCgAwBwICAMUCAQM=\n-----END PUBLIC KEY-----\n";
  const std::string pkcs1 = "-----BEGIN RSA PUBLIC KEY-----\nMAcCAgDFAgED\n-----END RSA PUBLIC KEY-----\n";
  for (const std::string& pem : {spki, pkcs1}) {
    const auto key = ParseRsaPublicKeyPem(pem);
    ASSERT_TRUE(key.has_value()) << pem;
    EXPECT_EQ(key->modulus, "\xC5");
    EXPECT_EQ(key->exponent, "\x03");
    EXPECT_EQ(key->Bits(), 8u);
  }
  const auto rsa = [](std::string_view body) {
    return "-----BEGIN RSA PUBLIC KEY-----\n" + std::string(body) + "\n-----END RSA PUBLIC KEY-----\n";
  };
  const std::string refused[] = {
      "",
      "-----BEGIN PUBLIC KEY-----\nMBswDQYJKoZIhvcNAQEBBQADCgAwBwICAMUCAQM=\n",  // no end line
      "-----BEGIN PRIVATE KEY-----\nMAcCAgDFAgED\n-----END PRIVATE KEY-----\n",  // another armour
      rsa("MAcCAgDFAgE"),  // not whole groups
      rsa("*AcCAgDFAgED"),  // not base64
      rsa("MAcCAgDFAgEDAA=="),  // bytes after the key
      rsa("MAgCAgDFAgED"),  // a length past the end
      rsa("MAYCAcUCAQM="),  // a negative modulus
      rsa("MAcCAgAAAgED"),  // a zero modulus
      // another algorithm's identifier (1.2.840.113549.1.1.2)
      "-----BEGIN PUBLIC KEY-----\nMBswDQYJKoZIhvcNAQECBQADCgAwBwICAMUCAQM=\n-----END PUBLIC KEY-----\n",
  };
  for (const std::string& pem : refused) EXPECT_FALSE(ParseRsaPublicKeyPem(pem).has_value()) << pem;
}
