#include "widgets/win32/uStdCtrls.h"

TCheckBox::TCheckBox(TControl* parent, const std::string& caption, bool checked) {
  CreateHandle(parent, "BUTTON", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, caption);
  // The initial state is not a click.
  SendMessageA(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TCheckBox::Checked() const { return SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TCheckBox::SetChecked(bool checked) {
  if (checked == Checked()) return;
  SendMessageA(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  if (OnClick) OnClick();
}

void TCheckBox::CommandNotify(WORD code) {
  // The system has already toggled an automatic check box when it reports the click.
  if (code == BN_CLICKED && OnClick) OnClick();
}

TEdit::TEdit(TControl* parent, const std::string& text) {
  CreateHandle(parent, "EDIT", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, text);
}

TGroupBox::TGroupBox(TControl* parent, const std::string& caption) {
  CreateHandle(parent, "BUTTON", WS_VISIBLE | BS_GROUPBOX | WS_CLIPSIBLINGS, 0, caption);
}
