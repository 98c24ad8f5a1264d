// The settings against the real registry under Wine, each test as a fresh user
// (HKEY_CURRENT_USER redirected to a throw-away key).
#include "settings/uSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "http/uHttpProxy.h"
#include "support/uUserSandbox.h"
#include "util/win32/uProgram.h"

namespace {

// The settings key under HKEY_CURRENT_USER, which the sandbox redirects to a throw-away key for
// each test.
constexpr char kKey[] = "Software\\Nettlebane";
constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A value's registry type and raw bytes exactly as stored, so tests can compare them byte by byte.
struct TStored {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// Queries twice: first with no buffer to learn the size, then into a buffer of that size. Returns
// nullopt when the key cannot be opened or either query fails, which covers an absent value.
std::optional<TStored> Stored(const char* key, const char* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  TStored value;
  DWORD size = 0;
  LONG result = RegQueryValueExA(k, name, nullptr, &value.type, nullptr, &size);
  if (result == ERROR_SUCCESS) {
    value.data.resize(size);
    result = RegQueryValueExA(k, name, nullptr, &value.type, value.data.data(), &size);
  }
  RegCloseKey(k);
  if (result != ERROR_SUCCESS) return std::nullopt;
  return value;
}

std::string StoredText(const char* key, const char* name) {
  std::optional<TStored> v = Stored(key, name);
  // The bytes are read as a C string, so they stop at the zero that PutText and the setters store.
  // The marker text, rather than an empty string, makes a missing value visible in a failed
  // EXPECT_EQ.
  if (!v || v->type != REG_SZ) return "<absent or not text>";
  return std::string(reinterpret_cast<const char*>(v->data.data()));
}

// Creates kKey if needed and ignores every result, so a failed write shows up only as a later
// expectation failing.
void Put(const char* name, DWORD type, const void* data, DWORD size) {
  HKEY k = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  RegSetValueExA(k, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(k);
}
void PutDword(const char* name, DWORD value) { Put(name, REG_DWORD, &value, sizeof value); }
void PutText(const char* name, const char* text) {
  // Includes the terminating zero: "8080" is stored as 5 bytes.
  Put(name, REG_SZ, text, static_cast<DWORD>(std::strlen(text) + 1));
}
// Stores the double's 8 in-memory bytes as REG_BINARY, the same form
// SettingsTest.SettersWriteThroughAtOnce expects SetLastCheck to write.
void PutDouble(const char* name, double value) { Put(name, REG_BINARY, &value, sizeof value); }

DWORD ValueCount(const char* key) {
  HKEY k = nullptr;
  // All ones marks a key that cannot be opened, so it differs from an existing empty key's count
  // of 0.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return 0xFFFFFFFF;
  DWORD count = 0;
  RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(k);
  return count;
}

class SettingsTest : public ::testing::Test {
protected:
  // The proxy values are reset here and in TearDown, so what one test sets does not show up in the
  // next.
  void SetUp() override {
    ASSERT_TRUE(user_.ok());
    HttpProxy() = {};
  }
  void TearDown() override { HttpProxy() = {}; }
  TUserSandbox user_;
};

}  // namespace

TEST_F(SettingsTest, FreshUserGetsTheDefaultsAndAnEmptyKey) {
  TSettings s;
  s.Load();
  EXPECT_EQ(ValueCount(kKey), 0u);  // the key now exists, with no value in it
  EXPECT_TRUE(s.AutoLog);
  EXPECT_TRUE(s.ScanOnStartup);
  EXPECT_FALSE(s.AutorunStartup);
  EXPECT_FALSE(s.AutoUpdate);
  EXPECT_FALSE(s.UseProxy);
  EXPECT_EQ(s.LastCheck, 0.0);
  // Concatenating the four proxy fields checks that all of them are empty at once.
  EXPECT_EQ(s.GetProxyAddr() + s.GetProxyPort() + s.GetProxyUserName() + s.GetProxyPassword(), "");
}

TEST_F(SettingsTest, LoadReadsEveryStoredValue) {
  PutText("ProxyUserName", "user");
  PutText("ProxyAddr", "proxy.example");
  PutText("ProxyPort", "8080");
  PutDword("AutoUpdate", 1);
  PutDword("AutoLog", 0);
  PutDword("AutorunStartup", 7);  // any non-zero value is on
  PutDword("ScanOnStartup", 0);
  PutDword("UseProxy", 1);
  PutDouble("LastCheck", 46023.5);
  TSettings s;
  s.Load();
  EXPECT_EQ(s.GetProxyUserName(), "user");
  EXPECT_EQ(s.GetProxyAddr(), "proxy.example");
  EXPECT_EQ(s.GetProxyPort(), "8080");
  EXPECT_TRUE(s.AutoUpdate);
  EXPECT_FALSE(s.AutoLog);
  EXPECT_TRUE(s.AutorunStartup);
  EXPECT_FALSE(s.ScanOnStartup);
  EXPECT_TRUE(s.UseProxy);
  EXPECT_EQ(s.LastCheck, 46023.5);
}

TEST_F(SettingsTest, AValueOfTheWrongTypeStopsLoadThere) {
  // Everything stored as on or filled, then one value broken: the values before
  // it load, it and the later ones keep the object's earlier values (all off).
  struct Case {
    const char* broken;
    DWORD type;
    const char* data;
    DWORD size;
    bool userName, autoUpdate, autoLog, autorunStartup, scanOnStartup, useProxy, lastCheck;  // loaded?
  };
  // The flags follow Load's order: ProxyUserName, ProxyAddr, AutoUpdate, AutoLog, AutorunStartup,
  // ScanOnStartup, UseProxy, LastCheck. For example, UseProxy stored as REG_BINARY leaves the
  // first five loaded and UseProxy and LastCheck unloaded. A broken ProxyAddr still loads the user
  // name but nothing after it.
  const Case cases[] = {
      {"AutoLog", REG_SZ, "1", 2, true, true, false, false, false, false, false},
      {"AutoLog", REG_SZ, "yes!", 5, true, true, false, false, false, false, false},  // larger than a DWORD
      {"UseProxy", REG_BINARY, "\1\0\0\0", 4, true, true, true, true, true, false, false},
      {"LastCheck", REG_BINARY, "\0\0\0\0", 4, true, true, true, true, true, true, false},
      {"LastCheck", REG_DWORD, "\1\0\0\0", 4, true, true, true, true, true, true, false},
      {"ProxyAddr", REG_DWORD, "\1\0\0\0", 4, true, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty key; otherwise the previous case's broken value would stay
    // behind.
    RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
    PutText("ProxyUserName", "user");
    for (const char* name : {"AutoUpdate", "AutoLog", "AutorunStartup", "ScanOnStartup", "UseProxy"})
      PutDword(name, 1);
    PutDouble("LastCheck", 2.0);
    Put(c.broken, c.type, c.data, c.size);
    // Cleared so the user name compared below can only come from this case's Load.
    HttpProxy() = {};
    TSettings s;  // all false or zero, as before the first Load
    s.Load();
    const std::string what = std::string(c.broken) + " broken";
    EXPECT_EQ(s.GetProxyUserName() == "user", c.userName) << what;
    EXPECT_EQ(s.AutoUpdate, c.autoUpdate) << what;
    EXPECT_EQ(s.AutoLog, c.autoLog) << what;
    EXPECT_EQ(s.AutorunStartup, c.autorunStartup) << what;
    EXPECT_EQ(s.ScanOnStartup, c.scanOnStartup) << what;
    EXPECT_EQ(s.UseProxy, c.useProxy) << what;
    // 2.0 differs from the default of zero, so equality proves the value was loaded.
    EXPECT_EQ(s.LastCheck == 2.0, c.lastCheck) << what;
  }
}

// The setters run on an object that was never loaded, and each one writes to the registry
// immediately.
TEST_F(SettingsTest, SettersWriteThroughAtOnce) {
  TSettings s;
  s.SetAutoLog(false);
  s.SetAutoUpdate(true);
  s.SetScanOnStartup(false);
  s.SetUseProxy(true);
  s.SetLastCheck(46023.25);
  s.SetProxyAddr("10.0.0.1");
  s.SetProxyPort("3128");
  s.SetProxyUserName("me");
  struct Case {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
  };
  // The expected bytes are a memory copy of the double, the same form PutDouble writes.
  const double lastCheck = 46023.25;
  std::vector<BYTE> lastCheckBytes(sizeof lastCheck);
  std::memcpy(lastCheckBytes.data(), &lastCheck, sizeof lastCheck);
  const Case cases[] = {
      {"AutoLog", REG_DWORD, {0, 0, 0, 0}},
      {"AutoUpdate", REG_DWORD, {1, 0, 0, 0}},
      {"ScanOnStartup", REG_DWORD, {0, 0, 0, 0}},
      {"UseProxy", REG_DWORD, {1, 0, 0, 0}},
      {"LastCheck", REG_BINARY, lastCheckBytes},
      {"ProxyAddr", REG_SZ, {'1', '0', '.', '0', '.', '0', '.', '1', 0}},
      {"ProxyPort", REG_SZ, {'3', '1', '2', '8', 0}},
      {"ProxyUserName", REG_SZ, {'m', 'e', 0}},
  };
  for (const Case& c : cases) {
    std::optional<TStored> v = Stored(kKey, c.name);
    ASSERT_TRUE(v) << c.name;
    EXPECT_EQ(v->type, c.type) << c.name;
    EXPECT_EQ(v->data, c.data) << c.name;
  }
  // A second object's Load reads back what the setters wrote.
  TSettings again;
  again.Load();
  EXPECT_FALSE(again.AutoLog);
  EXPECT_TRUE(again.AutoUpdate);
  EXPECT_EQ(again.LastCheck, 46023.25);
  EXPECT_EQ(again.GetProxyPort(), "3128");
}

TEST_F(SettingsTest, AutorunValueIsCreatedAndDeleted) {
  TSettings s;
  s.SetAutorunStartup(true);
  // The Run value's command is the program path in quotes, followed by a space and 0.
  EXPECT_EQ(StoredText(kRunKey, "Nettlebane"), "\"" + ProgramFileName() + "\" 0");
  EXPECT_EQ(Stored(kKey, "AutorunStartup")->data, (std::vector<BYTE>{1, 0, 0, 0}));
  s.SetAutorunStartup(false);
  EXPECT_FALSE(Stored(kRunKey, "Nettlebane"));
  s.SetAutorunStartup(false);  // already absent: silent
  EXPECT_FALSE(Stored(kRunKey, "Nettlebane"));
  // Turning it off also stores the setting itself as a zero DWORD.
  EXPECT_EQ(Stored(kKey, "AutorunStartup")->data, (std::vector<BYTE>{0, 0, 0, 0}));
}

TEST_F(SettingsTest, PasswordIsStoredProtectedNeverAsPlainText) {
  TSettings s;
  s.SetProxyPassword("s3cret-pass");
  EXPECT_FALSE(Stored(kKey, "ProxyPassword"));
  std::optional<TStored> sealed = Stored(kKey, "ProxyPasswordProtected");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->type, static_cast<DWORD>(REG_BINARY));
  const std::string bytes(sealed->data.begin(), sealed->data.end());
  // The secret must not appear anywhere in the sealed bytes. The round trip below shows it can
  // still be recovered.
  EXPECT_EQ(bytes.find("s3cret-pass"), std::string::npos);
  // Cleared so the password that `again` reports comes from the registry, not from state left by
  // the setter.
  HttpProxy() = {};
  TSettings again;
  again.Load();
  EXPECT_EQ(again.GetProxyPassword(), "s3cret-pass");
}

// Load moves a plain ProxyPassword into the protected value and deletes the plain one. The second
// Load proves the protected copy alone is enough.
TEST_F(SettingsTest, PlainPasswordOfAnEarlierVersionIsMigrated) {
  PutText("ProxyPassword", "old-plain");
  TSettings s;
  s.Load();
  EXPECT_EQ(s.GetProxyPassword(), "old-plain");
  EXPECT_FALSE(Stored(kKey, "ProxyPassword"));
  EXPECT_TRUE(Stored(kKey, "ProxyPasswordProtected"));
  HttpProxy() = {};
  TSettings again;
  again.Load();
  EXPECT_EQ(again.GetProxyPassword(), "old-plain");
}

// Bytes that cannot be unsealed give an empty password, and the values after it still load. A
// value of the wrong type, by contrast, stops Load (see
// SettingsTest.AValueOfTheWrongTypeStopsLoadThere).
TEST_F(SettingsTest, DamagedProtectedPasswordReadsAsEmptyAndLoadGoesOn) {
  Put("ProxyPasswordProtected", REG_BINARY, "garbage!", 8);
  PutText("ProxyAddr", "addr");
  TSettings s;
  s.Load();
  EXPECT_EQ(s.GetProxyPassword(), "");
  EXPECT_EQ(s.GetProxyAddr(), "addr");
}
