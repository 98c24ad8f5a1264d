#pragma once
// The main window's Settings page: the preferences as check boxes, each written
// through TSettings the moment it is clicked, and the proxy server fields,
// stored when the page is left or the window closes.
#include <memory>

#include "widgets/win32/uControl.h"
#include "widgets/win32/uStdCtrls.h"

class TSettingsPage {
public:
  // Creates the controls on page, under its header of headerHeight pixels.
  TSettingsPage(TControl& page, int headerHeight);

  std::unique_ptr<TCheckBox> cbAutoStart;
  std::unique_ptr<TCheckBox> cbScanOnStartup;
  std::unique_ptr<TCheckBox> cbAutoUpdate;
  std::unique_ptr<TCheckBox> cbAutoLog;
  std::unique_ptr<TCheckBox> cbProxy;
  std::unique_ptr<TGroupBox> gbProxy;
  std::unique_ptr<TLabel> labAddress, labPort, labUserName, labPassword;
  std::unique_ptr<TEdit> eAddress, ePort, eUserName, ePassword;

  // Fills the page from the settings at start-up: the four edits, then the check
  // boxes in the order AutoLog, AutoStart, AutoUpdate, ScanOnStartup, Proxy (a
  // box whose state changes runs its click handler, which stores the same value
  // again: a checked AutoStart rewrites the Run value with this program's path),
  // then the proxy group's visibility.
  void Fill();
  // The proxy group is shown exactly when the proxy is on.
  void ShowProxyBox();
  // The page is left (or the window closes): the proxy fields are stored, or
  // emptied when the proxy is off.
  void tabSettingsHide();

  void SetFont(HFONT font);

private:
  void cbAutoStartClick();
  void cbScanOnStartupClick();
  void cbAutoUpdateClick();
  void cbAutoLogClick();
  void cbProxyClick();
};
