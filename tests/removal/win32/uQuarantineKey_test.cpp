// The machine's quarantine key, kept at places of the tests' own (throw-away
// keys below HKEY_CURRENT_USER\Software\NettlebaneTests): made once, read back
// alike, agreed on by programs that make it at the same moment, never replaced
// when it cannot be read, and kept in a key only administrators may open
// (read back; Wine does not enforce it).
#include "removal/win32/uQuarantineKey.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/uAccessList.h"
#include "support/uTestKeyPlace.h"
#include "util/win32/uHandles.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uWideText.h"

namespace {

// What a key makes of fixed bytes: keys that give the same MAC are one key.
std::string Fingerprint(const TQuarantineKey& key) {
  const std::string_view parts[] = {"fingerprint"};
  return key.Mac(parts).value_or("");
}

TEST(QuarantineKey, IsMadeOnceAndReadBackAlike) {
  TTestKeyPlace place("QKeyOnce");
  const TQuarantineKey none = TQuarantineKey::Read(place.get());
  EXPECT_FALSE(none.ok());
  EXPECT_NE(none.Error().find("no quarantine key yet"), std::string::npos) << none.Error();
  const std::string_view parts[] = {"x"};
  EXPECT_FALSE(none.Mac(parts)) << "no key, no MAC";

  const TQuarantineKey made = TQuarantineKey::ReadOrCreate(place.get());
  ASSERT_TRUE(made.ok()) << made.Error();
  const std::vector<BYTE> stored = place.Value();
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(Fingerprint(made).size(), 32u);
  const TQuarantineKey read = TQuarantineKey::Read(place.get());
  const TQuarantineKey readOrMade = TQuarantineKey::ReadOrCreate(place.get());
  for (const TQuarantineKey* again : {&read, &readOrMade}) {
    ASSERT_TRUE(again->ok()) << again->Error();
    EXPECT_EQ(Fingerprint(*again), Fingerprint(made));
  }
  EXPECT_EQ(place.Value(), stored) << "made once, never again";
  // Protected: the 32 bytes are not in the value as they are.
  EXPECT_GT(stored.size(), 32u);

  TRegKey key = OpenRegKey(place.get().Root, place.get().Path, KEY_READ | KEY_WOW64_64KEY);
  ASSERT_TRUE(key);
  EXPECT_TRUE(OnlyAdministrators(KeyAccessList(key.get()), KEY_ALL_ACCESS));
}

// Test programs run side by side in one prefix and share the machine's key:
// threads that all find no key and make one at once must end with one key.
TEST(QuarantineKey, ProgramsMakingItAtOnceAgreeOnOne) {
  constexpr int kMakers = 8;
  for (int round = 0; round < 3; ++round) {
    TTestKeyPlace place("QKeyRace" + std::to_string(round));
    std::vector<std::string> fingerprints(kMakers);
    std::vector<std::thread> makers;
    for (int i = 0; i < kMakers; ++i)
      makers.emplace_back([&, i] { fingerprints[i] = Fingerprint(TQuarantineKey::ReadOrCreate(place.get())); });
    for (std::thread& maker : makers) maker.join();
    EXPECT_EQ(std::set<std::string>(fingerprints.begin(), fingerprints.end()).size(), 1u) << "round " << round;
    EXPECT_EQ(fingerprints[0].size(), 32u);
    EXPECT_EQ(fingerprints[0], Fingerprint(TQuarantineKey::Read(place.get())));
  }
}

// A value that is there but is no key of this machine: refused with the
// reason, and never replaced (entries sealed with it would be lost for good).
TEST(QuarantineKey, AKeyThatCannotBeReadIsNeverReplaced) {
  struct Case {
    const char* what;
    DWORD type;
    std::string data;
  };
  const Case cases[] = {
      {"damaged protected data", REG_BINARY, std::string(200, '\x5a')},
      {"of another type", REG_SZ, std::string("k\0e\0y\0\0\0", 8)},
      {"empty", REG_BINARY, ""},
      {"larger than any key of ours", REG_BINARY, std::string(5000, '\x01')},
  };
  for (const Case& c : cases) {
    TTestKeyPlace place("QKeyBad");
    place.SetValue(c.type, c.data);
    const std::vector<BYTE> before = place.Value();
    const TQuarantineKey key = TQuarantineKey::ReadOrCreate(place.get());
    EXPECT_FALSE(key.ok()) << c.what;
    EXPECT_NE(key.Error().find("this machine's quarantine key"), std::string::npos) << c.what << ": " << key.Error();
    EXPECT_NE(key.Error().find(place.get().Path), std::string::npos) << c.what << ": the place is named";
    EXPECT_EQ(place.Value(), before) << c.what;
  }
}

}  // namespace
