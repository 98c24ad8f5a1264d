// The trust check and signer name on real images: fxlib.dll as built, signed
// with a throw-away self-made certificate, and signed with one code byte changed
// afterwards (all made by the test build with openssl and osslsigncode).
#include "describe/win32/uFileSignature.h"

#include <windows.h>
#include <wintrust.h>

#include <gtest/gtest.h>

#include "support/uTestPaths.h"

namespace {

std::string Fixture(const std::string& name) { return BuildPath("tests/describe/fixtures/" + name); }

}  // namespace

TEST(FileSignature, TrustResultsAndSignerOfUnsignedSignedAndChangedImages) {
  struct Case {
    const char* file;
    long trust;
    TSignatureState state;
    std::string signer;
  };
  // Wine accepts the self-made root (see ReadFileSignature); on Windows the signed
  // image gives CERT_E_UNTRUSTEDROOT and NotTrusted instead.
  const Case cases[] = {
      {"fxlib.dll", static_cast<long>(TRUST_E_NOSIGNATURE), TSignatureState::NotSigned, ""},
      {"fxlib_signed.dll", 0, TSignatureState::Verified, NB_TEST_SIGNER_NAME},
      {"fxlib_tampered.dll", static_cast<long>(TRUST_E_BAD_DIGEST), TSignatureState::NotTrusted, NB_TEST_SIGNER_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(VerifyFileTrust(Fixture(c.file)), c.trust);
    const TSignatureFacts facts = ReadFileSignature(Fixture(c.file));
    EXPECT_EQ(facts.State, c.state);
    EXPECT_EQ(facts.Signer, c.signer);
  }
  EXPECT_EQ(ReadFileSignature(Fixture("fxlib_tampered.dll")).Reason, "the file was changed after it was signed");
}

TEST(FileSignature, MissingFilesAndTextFiles) {
  EXPECT_EQ(ReadFileSignature(Fixture("no-such-file.dll")).State, TSignatureState::NoFile);
  EXPECT_EQ(ReadFileSignature("").State, TSignatureState::NoFile);
  // Sources are text: the trust service knows no signature format for them.
  std::string text = std::string("Z:") + NB_SOURCE_DIR + "/tests/describe/fixtures/fxlib.c";
  for (char& c : text)
    if (c == '/') c = '\\';
  EXPECT_EQ(ReadFileSignature(text).State, TSignatureState::NotSigned);
}
