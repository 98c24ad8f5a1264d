#pragma once
// The quarantine window: every entry of the quarantine folder with its state
// ("unverified" for one whose seal does not hold), Restore for the selected one
// and Delete, which removes an entry for good.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "removal/uQuarantineSeal.h"
#include "widgets/win32/uControl.h"
#include "widgets/win32/uForm.h"
#include "widgets/win32/uListView.h"

inline constexpr int kQuarantineClientWidth = 640;
inline constexpr int kQuarantineClientHeight = 320;

// Column indexes of the list.
enum TQuarantineColumn { qcId = 0, qcWhen = 1, qcState = 2, qcRemoval = 3, qcName = 4 };

class TFormQuarantine : public TForm {
public:
  // Lists the entries of `dir`; a window owned by owner (may be null).
  TFormQuarantine(HWND owner, std::string dir);
  ~TFormQuarantine() override;

  std::unique_ptr<TListView> lvEntries;
  std::unique_ptr<TPanel> pnlButtons;
  std::unique_ptr<TButton> btnRestore;
  std::unique_ptr<TButton> btnDelete;
  std::unique_ptr<TButton> btnClose;

  // Re-reads the folder into the list.
  void Refresh();
  // Restores the selected entry; a failure is shown in a box (or handed to
  // OnError when set, for tests). Nothing without a selection or for an entry
  // restored already. An unverified entry is refused by the restore itself,
  // whose error says why.
  void RestoreSelected();
  std::function<void(const std::string& text)> OnError;
  // Deletes the selected entry's folder after the user agreed (the question
  // goes to OnConfirm when set, for tests; else to a confirmation box).
  void DeleteSelected();
  std::function<bool(const std::string& question)> OnConfirm;

protected:
  bool FormKeyDown(WORD key) override;

private:
  void UpdateButtons();
  void ShowError(const std::string& text);

  std::string dir_;
  std::vector<TListedEntry> entries_;
};

// Opens the quarantine window over the owner, on the program's quarantine folder.
void ShowQuarantine(HWND owner);
