/*
 * Stacks tab sheets, each a panel owned by the page control and sized to fill its client area;
 * only the active one is shown. AddPage creates a hidden page and lays it out, and no page is
 * active until SetActivePageIndex is called. WM_SIZE lays all pages out again.
 */
#include "widgets/win32/uPageControl.h"

TTabSheet::TTabSheet(TPageControl* owner, const std::string& caption) : TPanel(owner), caption_(caption) {
  SetText(caption);
}

TPageControl::TPageControl(TControl* parent) {
  CreateHandle(parent, nullptr, WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, {});
}

TTabSheet& TPageControl::AddPage(const std::string& caption) {
  pages_.push_back(std::make_unique<TTabSheet>(this, caption));
  TTabSheet& page = *pages_.back();
  page.index_ = static_cast<int>(pages_.size()) - 1;
  page.Hide();
  LayoutPages();
  return page;
}

void TPageControl::SetActivePageIndex(int index) {
  // An index out of range or equal to the active one does nothing, and OnChange does not run.
  if (index < 0 || index >= PageCount() || index == active_) return;
  TTabSheet* left = ActivePage();
  active_ = index;
  // The new page is shown before the old one is hidden, then OnChange gets the old page, or null
  // the first time.
  ActivePage()->Show();
  if (left) left->Hide();
  if (OnChange) OnChange(left);
}

void TPageControl::LayoutPages() {
  RECT r = ClientRect();
  for (auto& page : pages_) page->SetBounds(0, 0, r.right, r.bottom);
}

LRESULT TPageControl::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE) LayoutPages();
  return TControl::WndProc(message, wParam, lParam);
}
