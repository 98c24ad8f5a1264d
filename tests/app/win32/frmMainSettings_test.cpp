// The Settings page of the real main window under Wine, as a fresh user
// (HKEY_CURRENT_USER redirected): filled from the registry at start-up, clicked
// through the real check boxes, stored when the page is left, and kept across a
// restart of the window.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/win32/dmMain.h"
#include "app/win32/frmMain.h"
#include "http/uHttpProxy.h"
#include "settings/uSettings.h"
#include "support/uUserSandbox.h"
#include "util/win32/uProgram.h"
#include "widgets/win32/uApplication.h"

namespace {

constexpr char kKey[] = "Software\\Nettlebane";
constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Returns nullopt when the key or value is missing or the value is not REG_SZ; the size passed is
// one short of the zeroed buffer, so a terminator always remains, and a value longer than 1023
// bytes fails the query.
std::optional<std::string> StoredText(const char* key, const char* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  char data[1024] = {};
  DWORD size = sizeof data - 1, type = 0;
  const LONG result = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(k);
  if (result != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::string(data);
}

// Creates the key when missing; the size includes the NUL that REG_SZ data carries. Failures are
// not checked.
void PutText(const char* key, const char* name, const std::string& text) {
  HKEY k = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
  RegCloseKey(k);
}

// Writes only under the program's key.
void PutDword(const char* name, DWORD value) {
  HKEY k = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(k);
}

class SettingsPageTest : public ::testing::Test {
protected:
  // The data module is made and published in DataModuleMain before any form, which Start creates
  // later.
  void SetUp() override {
    ASSERT_TRUE(user_.ok());
    Application().Initialize();
    dataModule_ = std::make_unique<TDataModuleMain>();
    DataModuleMain = dataModule_.get();
  }
  // The form goes before the data module, with the global pointer cleared in between, and settings
  // are forgotten so the next test starts unloaded.
  void TearDown() override {
    form_.reset();
    DataModuleMain = nullptr;
    dataModule_.reset();
    ForgetSettings();
  }
  // As at a program start: nothing loaded yet.
  static void ForgetSettings() {
    Settings() = TSettings();
    HttpProxy() = {};
  }
  void Start() {
    ForgetSettings();
    form_ = std::make_unique<TFormMain>();
    // ScanOnStartup is on by default; a no-op action keeps start-up from running a real scan.
    form_->ScanPage->actStartScan.OnExecute = [](TAction&) {};  // no scan on start-up here
    form_->Show();
    Application().ProcessMessages();
  }
  void Restart() {
    form_.reset();
    Start();
  }
  TSettingsPage& Page() { return *form_->SettingsPage; }
  // A click of the user on a real control.
  void Click(TControl& control) {
    // BM_CLICK makes the control act as if clicked, so the check state and the page's own handler
    // change as for a user.
    SendMessageA(control.Handle(), BM_CLICK, 0, 0);
    Application().ProcessMessages();
  }
  void ShowPage(int x) { form_->imgTopMenuMouseDown(x); }
  // Banner x positions inside the Settings zone (283 to 375) and the Scan zone (1 to 90).
  static constexpr int kSettingsX = 300, kScanX = 40;

  TUserSandbox user_;
  std::unique_ptr<TDataModuleMain> dataModule_;
  std::unique_ptr<TFormMain> form_;
};

}  // namespace

// A fresh user sees AutoLog and ScanOnStartup on and the rest off, and showing the window writes
// neither a setting nor a run value.
TEST_F(SettingsPageTest, FreshUserSeesTheDefaultsAndNothingIsWritten) {
  Start();
  EXPECT_TRUE(Page().cbAutoLog->Checked());
  EXPECT_TRUE(Page().cbScanOnStartup->Checked());
  EXPECT_FALSE(Page().cbAutoStart->Checked());
  EXPECT_FALSE(Page().cbAutoUpdate->Checked());
  EXPECT_FALSE(Page().cbProxy->Checked());
  EXPECT_FALSE(Page().gbProxy->Visible());
  EXPECT_EQ(Page().cbScanOnStartup->Text(), "Makes Nettlebane to perfom a scan on every program startup. ");
  EXPECT_FALSE(StoredText(kKey, "AutoLog"));
  EXPECT_FALSE(StoredText(kRunKey, "Nettlebane"));
}

// Each click changes Settings() at once and is written through, so the restarted window reads the
// new values from the registry.
TEST_F(SettingsPageTest, CheckBoxesWriteThroughAndSurviveARestart) {
  Start();
  Click(*Page().cbAutoLog);
  Click(*Page().cbScanOnStartup);
  Click(*Page().cbAutoUpdate);
  EXPECT_FALSE(Settings().AutoLog);
  EXPECT_FALSE(Settings().ScanOnStartup);
  EXPECT_TRUE(Settings().AutoUpdate);
  Restart();
  EXPECT_FALSE(Page().cbAutoLog->Checked());
  EXPECT_FALSE(Page().cbScanOnStartup->Checked());
  EXPECT_TRUE(Page().cbAutoUpdate->Checked());
  EXPECT_FALSE(Settings().AutoLog);
}

TEST_F(SettingsPageTest, AutoStartCreatesAndDeletesTheRunValue) {
  Start();
  Click(*Page().cbAutoStart);
  // The run value is the quoted program path followed by " 0".
  EXPECT_EQ(StoredText(kRunKey, "Nettlebane"), "\"" + ProgramFileName() + "\" 0");
  Click(*Page().cbAutoStart);
  EXPECT_FALSE(StoredText(kRunKey, "Nettlebane"));
  EXPECT_FALSE(Settings().AutorunStartup);
}

TEST_F(SettingsPageTest, StartingAMovedProgramRewritesTheRunValue) {
  PutDword("AutorunStartup", 1);
  // A run value pointing to an older path; start-up must replace it with the current one since
  // AutorunStartup is set.
  PutText(kRunKey, "Nettlebane", "\"C:\\Old Place\\Nettlebane.exe\" 0");
  Start();
  EXPECT_TRUE(Page().cbAutoStart->Checked());
  EXPECT_EQ(StoredText(kRunKey, "Nettlebane"), "\"" + ProgramFileName() + "\" 0");
}

TEST_F(SettingsPageTest, ProxyFieldsAreStoredWhenThePageIsLeftAndEmptiedWhenTheProxyIsOff) {
  Start();
  ShowPage(kSettingsX);
  Click(*Page().cbProxy);
  EXPECT_TRUE(Page().gbProxy->Visible());
  Page().eAddress->SetText("proxy.example");
  Page().ePort->SetText("3128");
  Page().eUserName->SetText("me");
  Page().ePassword->SetText("pw");
  // Fields are stored only when the page is left, here by showing the Scan page.
  EXPECT_FALSE(StoredText(kKey, "ProxyAddr"));  // typing stores nothing
  ShowPage(kScanX);
  EXPECT_EQ(StoredText(kKey, "ProxyAddr"), "proxy.example");
  EXPECT_EQ(StoredText(kKey, "ProxyPort"), "3128");
  EXPECT_EQ(StoredText(kKey, "ProxyUserName"), "me");
  EXPECT_FALSE(StoredText(kKey, "ProxyPassword"));  // kept protected, never as plain text
  EXPECT_EQ(HttpProxy().Password, "pw");

  Restart();
  EXPECT_TRUE(Page().gbProxy->Visible());
  EXPECT_EQ(Page().eAddress->Text(), "proxy.example");
  EXPECT_EQ(Page().ePassword->Text(), "pw");

  ShowPage(kSettingsX);
  Click(*Page().cbProxy);
  EXPECT_FALSE(Page().gbProxy->Visible());
  form_->Close();  // closing stores the fields too: empty, the proxy being off
  Application().ProcessMessages();
  // Present but empty, not deleted: StoredText gives "" here rather than nullopt.
  for (const char* name : {"ProxyAddr", "ProxyPort", "ProxyUserName"}) EXPECT_EQ(StoredText(kKey, name), "") << name;
  EXPECT_EQ(HttpProxy().Password, "");
  Restart();
  EXPECT_EQ(Page().ePassword->Text(), "");
}

// The stored password is protected for the user; the page must not show it to
// whoever looks at the screen. The other fields are shown as typed.
TEST_F(SettingsPageTest, OnlyThePasswordFieldIsMasked) {
  // Preset values so the proxy fields start filled and in use.
  PutText(kKey, "ProxyUserName", "me");
  PutDword("UseProxy", 1);
  Start();
  Page().ePassword->SetText("secret");
  const struct {
    const char* field;
    TEdit& edit;
    bool masked;
  } cases[] = {{"address", *Page().eAddress, false},
               {"port", *Page().ePort, false},
               {"user name", *Page().eUserName, false},
               {"password", *Page().ePassword, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.edit.Masked(), c.masked) << c.field;
    // Checks the wrapper's flag and the real window style, so masking holds on screen and not only
    // in the wrapper.
    EXPECT_EQ((GetWindowLongW(c.edit.Handle(), GWL_STYLE) & ES_PASSWORD) != 0, c.masked) << c.field;
  }
  // Masked on screen only: the page still reads what was typed.
  EXPECT_EQ(Page().ePassword->Text(), "secret");
}
