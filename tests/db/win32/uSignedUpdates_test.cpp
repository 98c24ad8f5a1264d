// The system's check of update signatures (CNG) on signatures openssl made at
// build time, with the build's trusted test key and with a key no build trusts.
#include "db/win32/uSignedUpdates.h"

#include <gtest/gtest.h>

#include "db/uUpdateKeys.h"
#include "support/uTestPaths.h"
#include "util/uUtils.h"

namespace {

std::string Fixture(const std::string& name) { return ReadFileToString(BuildPath("tests/db/signed/" + name)).data; }

}  // namespace

TEST(SignedUpdates, TheSystemVerifiesOnlyATrustedKeysSignatureOverTheSameBytes) {
  const std::string content = Fixture("sample.bin");
  const std::string signature = Fixture("sample.bin.sig");
  const std::string other = Fixture("sample.bin.other.sig");
  ASSERT_FALSE(content.empty());
  ASSERT_EQ(signature.size(), 384u);  // RSA-3072
  ASSERT_EQ(other.size(), 384u);
  std::string changedContent = content;
  changedContent[changedContent.size() / 2] ^= 0x01;
  std::string changedSignature = signature;
  changedSignature[100] ^= 0x01;
  const struct {
    const char* what;
    std::string content;
    std::string signature;
    bool verified;
  } cases[] = {
      {"openssl's signature with the trusted test key", content, signature, true},
      {"one byte of the file changed", changedContent, signature, false},
      {"one byte of the signature changed", content, changedSignature, false},
      {"signed by a key no build trusts", content, other, false},
      {"a signature cut short", content, signature.substr(0, 383), false},
      {"no signature", content, "", false},
      {"another file's signature", content + "x", signature, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VerifyUpdateSignature(c.content, c.signature), c.verified) << c.what;
  }
}
