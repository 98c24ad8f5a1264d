#pragma once
// Pages stacked in one place with hidden tabs: the program switches them itself.
#include <functional>
#include <memory>
#include <vector>

#include "widgets/win32/uControl.h"

class TPageControl;

class TTabSheet : public TPanel {
public:
  TTabSheet(TPageControl* owner, const std::string& caption);
  const std::string& Caption() const noexcept { return caption_; }
  int PageIndex() const noexcept { return index_; }

private:
  friend class TPageControl;
  std::string caption_;
  int index_ = -1;
};

class TPageControl : public TControl {
public:
  explicit TPageControl(TControl* parent);

  TTabSheet& AddPage(const std::string& caption);
  int PageCount() const noexcept { return static_cast<int>(pages_.size()); }
  TTabSheet& Pages(int index) { return *pages_.at(static_cast<size_t>(index)); }

  int ActivePageIndex() const noexcept { return active_; }
  TTabSheet* ActivePage() { return active_ < 0 ? nullptr : pages_[static_cast<size_t>(active_)].get(); }
  void SetActivePageIndex(int index);

  // Runs when the active page changes; the page that was left is given (or null).
  std::function<void(TTabSheet* left)> OnChange;

protected:
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void LayoutPages();
  std::vector<std::unique_ptr<TTabSheet>> pages_;
  int active_ = -1;
};
