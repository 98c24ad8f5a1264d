/*
 * Builds the Settings page and ties its controls to TSettings. Each check box writes its own
 * setting the moment it is clicked, while the four proxy fields reach the settings only through
 * tabSettingsHide, and are emptied there when the proxy box is unchecked. The constructor stacks
 * the five boxes down from the header with a running top, then places the proxy group below them
 * with a two-by-two grid of label and edit pairs. Fill must run after the constructor: it loads
 * the stored values into the controls and shows or hides the proxy group by the stored UseProxy.
 */
#include "app/win32/frmMainSettings.h"

#include "settings/uSettings.h"

namespace {

constexpr int kLeft = 24;
constexpr int kFirstBoxGap = 18;  // from the header to the first check box
constexpr int kBoxWidth = 600;
constexpr int kBoxHeight = 20;
// Distance between the tops of two consecutive boxes: the box height plus a six-pixel gap.
constexpr int kBoxPitch = 26;
constexpr int kGroupGap = 10;
// Holds two field rows: rows start at 26 and 60 inside the group, so the second ends at 82, within
// 96.
constexpr int kGroupHeight = 96;
constexpr int kFieldLabelWidth = 70;
constexpr int kFieldWidth = 190;
constexpr int kFieldHeight = 22;

// The missing "r" and the trailing blank belong to the texts as the page shows them.
constexpr char kAutoStartCaption[] = "Allows Nettlebane to start with Windows.";
constexpr char kScanOnStartupCaption[] = "Makes Nettlebane to perfom a scan on every program startup. ";
constexpr char kAutoUpdateCaption[] = "Allows Nettlebane to start updating malwares database with startup.";
constexpr char kAutoLogCaption[] = "Automatically save log file after scan.";
constexpr char kProxyCaption[] = "Use connection to database via proxy server.";
constexpr char kProxyGroupCaption[] = "Proxy server";

}  // namespace

TSettingsPage::TSettingsPage(TControl& page, int headerHeight) {
  int top = headerHeight + kFirstBoxGap;
  // Each call places a box at the running top and moves top down by kBoxPitch, so boxes appear in
  // call order; under a 30-pixel header the first box sits at 48 and the fifth at 152.
  auto box = [&](const char* caption, bool checked) {
    auto control = std::make_unique<TCheckBox>(&page, caption, checked);
    control->SetBounds(kLeft, top, kBoxWidth, kBoxHeight);
    top += kBoxPitch;
    return control;
  };
  cbAutoStart = box(kAutoStartCaption, false);
  cbScanOnStartup = box(kScanOnStartupCaption, true);
  cbAutoUpdate = box(kAutoUpdateCaption, false);
  cbAutoLog = box(kAutoLogCaption, true);
  cbProxy = box(kProxyCaption, false);

  gbProxy = std::make_unique<TGroupBox>(&page, kProxyGroupCaption);
  // top is already past the fifth box here: under a 30-pixel header it is 178, so the group starts
  // at 188.
  gbProxy->SetBounds(kLeft, top + kGroupGap, kBoxWidth, kGroupHeight);
  auto field = [&](std::unique_ptr<TLabel>& label, std::unique_ptr<TEdit>& edit, const char* caption, int column,
                   int row, TEdit::TMask mask = TEdit::TMask::None) {
    // Column 0 starts at x 12 and column 1 at 302; row 0 at y 26 and row 1 at 60; each edit begins
    // kFieldLabelWidth right of its label.
    const int x = 12 + column * (kFieldLabelWidth + kFieldWidth + 30);
    const int y = 26 + row * (kFieldHeight + 12);
    label = std::make_unique<TLabel>(gbProxy.get(), caption);
    label->SetBounds(x, y, kFieldLabelWidth, kFieldHeight);
    edit = std::make_unique<TEdit>(gbProxy.get(), std::string(), mask);
    edit->SetBounds(x + kFieldLabelWidth, y, kFieldWidth, kFieldHeight);
  };
  field(labAddress, eAddress, "Address:", 0, 0);
  field(labPort, ePort, "Port:", 1, 0);
  field(labUserName, eUserName, "User Name:", 0, 1);
  // Masked: the password is stored protected, and the page must not undo that
  // by showing it to whoever looks at the screen.
  field(labPassword, ePassword, "Password:", 1, 1, TEdit::TMask::Secret);
  // Hidden until Fill or a click on the proxy box shows it by the stored setting.
  gbProxy->Hide();

  cbAutoStart->OnClick = [this] { cbAutoStartClick(); };
  cbScanOnStartup->OnClick = [this] { cbScanOnStartupClick(); };
  cbAutoUpdate->OnClick = [this] { cbAutoUpdateClick(); };
  cbAutoLog->OnClick = [this] { cbAutoLogClick(); };
  cbProxy->OnClick = [this] { cbProxyClick(); };
}

// All fourteen controls are dereferenced without a check, so this only works once the constructor
// has made them.
void TSettingsPage::SetFont(HFONT font) {
  for (TControl* c : std::initializer_list<TControl*>{
           cbAutoStart.get(), cbScanOnStartup.get(), cbAutoUpdate.get(), cbAutoLog.get(), cbProxy.get(),
           gbProxy.get(), labAddress.get(), labPort.get(), labUserName.get(), labPassword.get(), eAddress.get(),
           ePort.get(), eUserName.get(), ePassword.get()})
    c->SetFont(font);
}

void TSettingsPage::Fill() {
  TSettings& settings = Settings();
  eUserName->SetText(settings.GetProxyUserName());
  ePassword->SetText(settings.GetProxyPassword());
  eAddress->SetText(settings.GetProxyAddr());
  ePort->SetText(settings.GetProxyPort());
  cbAutoLog->SetChecked(settings.AutoLog);
  cbAutoStart->SetChecked(settings.AutorunStartup);
  cbAutoUpdate->SetChecked(settings.AutoUpdate);
  cbScanOnStartup->SetChecked(settings.ScanOnStartup);
  cbProxy->SetChecked(settings.UseProxy);
  // ShowProxyBox reads the stored UseProxy, which matches the box here because the box was just
  // set from it.
  ShowProxyBox();
}

// Reads the setting rather than cbProxy; cbProxyClick stores the box's state before calling this,
// so both agree.
void TSettingsPage::ShowProxyBox() { gbProxy->SetVisible(Settings().UseProxy); }

void TSettingsPage::tabSettingsHide() {
  TSettings& settings = Settings();
  // Unchecked, the four stored fields are overwritten with empty strings; checked, the texts are
  // stored as typed, empty ones included.
  const bool keep = cbProxy->Checked();
  settings.SetProxyUserName(keep ? eUserName->Text() : std::string());
  settings.SetProxyPassword(keep ? ePassword->Text() : std::string());
  settings.SetProxyAddr(keep ? eAddress->Text() : std::string());
  settings.SetProxyPort(keep ? ePort->Text() : std::string());
}

void TSettingsPage::cbAutoStartClick() { Settings().SetAutorunStartup(cbAutoStart->Checked()); }
void TSettingsPage::cbScanOnStartupClick() { Settings().SetScanOnStartup(cbScanOnStartup->Checked()); }
void TSettingsPage::cbAutoUpdateClick() { Settings().SetAutoUpdate(cbAutoUpdate->Checked()); }
void TSettingsPage::cbAutoLogClick() { Settings().SetAutoLog(cbAutoLog->Checked()); }

void TSettingsPage::cbProxyClick() {
  // Stored first, because ShowProxyBox decides by the setting and not by the box.
  Settings().SetUseProxy(cbProxy->Checked());
  ShowProxyBox();
}
