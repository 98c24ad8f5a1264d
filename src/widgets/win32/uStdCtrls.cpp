#include "widgets/win32/uStdCtrls.h"

#include "util/win32/uHandles.h"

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

TEdit::TEdit(TControl* parent, const std::string& text, TMask mask) {
  const DWORD style = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | (mask == TMask::Secret ? ES_PASSWORD : 0);
  CreateHandle(parent, "EDIT", style, WS_EX_CLIENTEDGE, text);
}

bool TEdit::Masked() const { return SendMessageW(Handle(), EM_GETPASSWORDCHAR, 0, 0) != 0; }

TGroupBox::TGroupBox(TControl* parent, const std::string& caption) {
  CreateHandle(parent, nullptr, WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, caption);
}

void TGroupBox::Paint(HDC dc, const RECT& client) {
  FillBackground(dc, client);
  const std::string caption = Text();
  TSelectGuard font(dc, Font() ? ScaledFont() : GetStockObject(DEFAULT_GUI_FONT));
  SIZE extent{};
  GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
  // The frame runs through the middle of the caption's line; the caption stands on a gap in it.
  RECT frame = client;
  frame.top += extent.cy / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  RECT text{Scale(8), 0, Scale(8) + extent.cx + Scale(4), extent.cy};
  FillBackground(dc, text);
  OffsetRect(&text, Scale(2), 0);
  PaintText(dc, text, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
}
