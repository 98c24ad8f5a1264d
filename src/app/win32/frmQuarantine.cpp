/*
 * Shows one quarantine folder as a modal window: its entries newest first, with Restore, Delete
 * and Close. Each row's data points into entries_, so every Refresh rebuilds the vector and the
 * list together, and a pointer taken from a row holds only until the next Refresh. Restore and
 * Delete act by the entry's Id and then reload from disk; errors and confirmations go through
 * OnError and OnConfirm when they are set, and through message boxes otherwise. ShowQuarantine
 * opens one over an owner and returns once it closes.
 */
#include "app/win32/frmQuarantine.h"

#include "removal/win32/uQuarantineStore.h"
#include "util/win32/uWideText.h"
#include "widgets/win32/uApplication.h"
#include "widgets/win32/uDialogs.h"
#include "widgets/win32/uTheme.h"

namespace {

constexpr int kBorder = 8;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 25;
// Whether Restore has something to try: an unverified entry's restored mark
// is not believed, and trying it tells the user why it is refused.
bool CanRestore(const TListedEntry& entry) { return !entry.Restored || !entry.Seal.ok(); }

}  // namespace

TFormQuarantine::TFormQuarantine(HWND owner, std::string dir)
    : TForm("Quarantine", kQuarantineClientWidth, kQuarantineClientHeight), dir_(std::move(dir)) {
  // With no owner the window stands on its own.
  if (owner) SetOwnerWindow(owner);
  const TTheme& theme = CurrentTheme();
  SetColor(RGB(0xFF, 0xFF, 0xFF));
  SetFont(theme.NormalFont);
  lvEntries = std::make_unique<TListView>(this);
  lvEntries->AddColumn("Id", 130);
  lvEntries->AddColumn("Removed on", 130);
  lvEntries->AddColumn("State", 80);
  lvEntries->AddColumn("Kind", 60);
  lvEntries->AddColumn("Name", 220);
  lvEntries->OnSelectItem = [this](int, bool) { UpdateButtons(); };
  pnlButtons = std::make_unique<TPanel>(this);
  btnRestore = std::make_unique<TButton>(pnlButtons.get(), "&Restore");
  btnDelete = std::make_unique<TButton>(pnlButtons.get(), "&Delete");
  btnClose = std::make_unique<TButton>(pnlButtons.get(), "&Close");
  btnRestore->OnClick = [this] { RestoreSelected(); };
  btnDelete->OnClick = [this] { DeleteSelected(); };
  btnClose->OnClick = [this] { Close(); };

  // The list takes the client height less three borders and the button row.
  const int listHeight = kQuarantineClientHeight - 3 * kBorder - kButtonHeight;
  lvEntries->SetBounds(kBorder, kBorder, kQuarantineClientWidth - 2 * kBorder, listHeight);
  pnlButtons->SetBounds(0, listHeight + 2 * kBorder, kQuarantineClientWidth, kButtonHeight + kBorder);
  // Buttons line up from the right edge, a border apart: Close ends kBorder from it, Restore
  // starts 216 and Delete 324 pixels from it.
  btnClose->SetBounds(kQuarantineClientWidth - kBorder - kButtonWidth, 0, kButtonWidth, kButtonHeight);
  btnRestore->SetBounds(kQuarantineClientWidth - 2 * (kBorder + kButtonWidth), 0, kButtonWidth, kButtonHeight);
  btnDelete->SetBounds(kQuarantineClientWidth - 3 * (kBorder + kButtonWidth), 0, kButtonWidth, kButtonHeight);
  Refresh();
}

TFormQuarantine::~TFormQuarantine() = default;

void TFormQuarantine::Refresh() {
  entries_ = ListQuarantine(dir_);
  lvEntries->Clear();
  // Newest first: the entry a user looks for is usually the last removal.
  for (std::size_t i = entries_.size(); i-- > 0;) {
    const TListedEntry& entry = entries_[i];
    lvEntries->AddRow({entry.Id, entry.When, QuarantineStateName(entry), entry.Removal, entry.Name}, -1,
                      &entries_[i]);
  }
  UpdateButtons();
}

void TFormQuarantine::UpdateButtons() {
  const int row = lvEntries->Selected();
  // With no row selected, both Restore and Delete are disabled.
  const auto* entry = row >= 0 ? static_cast<const TListedEntry*>(lvEntries->Data(row)) : nullptr;
  btnRestore->SetEnabled(entry && CanRestore(*entry));
  btnDelete->SetEnabled(entry != nullptr);
}

void TFormQuarantine::ShowError(const std::string& text) {
  if (OnError)
    OnError(text);
  else
    MessageBoxW(Handle(), Utf8ToWide(text).c_str(), L"Quarantine", MB_OK | MB_ICONERROR);
}

void TFormQuarantine::RestoreSelected() {
  const int row = lvEntries->Selected();
  if (row < 0) return;
  const auto* entry = static_cast<const TListedEntry*>(lvEntries->Data(row));
  if (!entry || !CanRestore(*entry)) return;
  // The Id is copied because Refresh replaces entries_, which entry points into.
  const std::string id = entry->Id;
  std::string error;
  if (!RestoreQuarantine(dir_, id, error)) ShowError("Cannot restore " + id + ": " + error);
  // Reloaded even after a failure, so the list shows what the folder holds now.
  Refresh();
  // The row order may have changed, so the entry is found again by its Id; if it is gone, nothing
  // is selected.
  for (int i = 0; i < lvEntries->Count(); ++i)
    if (lvEntries->Text(i, qcId) == id) lvEntries->Select(i);
}

void TFormQuarantine::DeleteSelected() {
  const int row = lvEntries->Selected();
  if (row < 0) return;
  const auto* entry = static_cast<const TListedEntry*>(lvEntries->Data(row));
  if (!entry) return;
  const std::string id = entry->Id;
  // Copied first: the question's box runs messages, and nothing here may rely on the list meanwhile.
  const std::string question = "Do you really want to delete the quarantine entry of \"" + entry->Name +
                               "\" for good? It can no longer be restored.";
  // OnConfirm replaces the box when set, and only its true counts as agreement.
  const bool agreed = OnConfirm ? OnConfirm(question) : ConfirmBox(question) == IDYES;
  if (!agreed) return;
  std::string error;
  if (!DeleteQuarantine(dir_, id, error)) ShowError("Cannot delete " + id + ": " + error);
  // Reloaded after a failed delete too.
  Refresh();
}

bool TFormQuarantine::FormKeyDown(WORD key) {
  // True tells the caller the key was handled; every other key passes on.
  if (key != VK_ESCAPE) return false;
  Close();
  return true;
}

void ShowQuarantine(HWND owner) {
  // The form lives on the stack, and ShowModal returns only once it has closed.
  TFormQuarantine form(owner, ProgramQuarantineDir());
  form.ShowModal();
}
