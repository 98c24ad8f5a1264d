// The system's HMAC-SHA256 and random bytes as the quarantine's seal uses
// them, and the machine's data protection that keeps its key, under Wine.
#include "util/win32/uCngCrypto.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "util/uText.h"
#include "util/win32/uDataProtect.h"

namespace {

std::string HexOf(const std::string& bytes) {
  std::string hex;
  for (unsigned char c : bytes) AppendHexPair(hex, c, THexCase::Lower);
  return hex;
}

// RFC 4231's cases 1, 2, 3 and 6 (a key longer than SHA-256's block is hashed
// first), and a common one, with the expected MACs as Python's hmac gives them.
TEST(CngCrypto, HmacSha256GivesTheStandardMacs) {
  struct Case {
    std::string key, data, mac;
  };
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"key", "The quick brown fox jumps over the lazy dog",
       "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8"},
  };
  for (const Case& c : cases) {
    const std::string_view whole[] = {c.data};
    const auto mac = HmacSha256(c.key, whole);
    ASSERT_TRUE(mac) << c.mac;
    EXPECT_EQ(mac->size(), kHmacSha256Bytes);
    EXPECT_EQ(HexOf(*mac), c.mac);
    // The same bytes in parts, empty ones among them, are the same input.
    const std::string_view data = c.data;
    const std::string_view split[] = {"", data.substr(0, 1), data.substr(1, data.size() / 2), "",
                                      data.substr(1 + data.size() / 2)};
    EXPECT_EQ(HmacSha256(c.key, split), mac) << c.mac;
  }
}

TEST(CngCrypto, RandomBytesDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    const auto bytes = SystemRandomBytes(32);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 32u);
    seen.insert(*bytes);
  }
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_EQ(SystemRandomBytes(0), std::string());
}

TEST(DataProtect, MachineSecretsReadBackOnlyWithTheirEntropy) {
  const std::string secret("\x00\x01secret\xff", 9);
  const auto sealed = ProtectForMachine(secret, "entropy one");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(std::string(sealed->begin(), sealed->end()).find("secret"), std::string::npos) << "kept in clear";
  EXPECT_EQ(UnprotectForMachine(*sealed, "entropy one"), secret);
  EXPECT_FALSE(UnprotectForMachine(*sealed, "entropy two"));
  // (How the system answers a blob with one byte changed is its own affair:
  // Wine's checks fewer of the blob's fields than Windows does.)
  EXPECT_FALSE(UnprotectForMachine(std::vector<std::uint8_t>(sealed->size(), 0x5a), "entropy one"));
  EXPECT_FALSE(UnprotectForMachine({}, "entropy one"));
  EXPECT_FALSE(ProtectForMachine("", "entropy one")) << "an empty secret is no key";
}

}  // namespace
