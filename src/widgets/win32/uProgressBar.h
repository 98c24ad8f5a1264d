#pragma once
// A progress bar with a caption drawn over it.
#include "widgets/win32/uControl.h"

class TProgressBar : public TControl {
public:
  explicit TProgressBar(TControl* parent);
  void SetRange(int min, int max);
  void SetPosition(int position);
  int Position() const noexcept { return position_; }
  int Max() const noexcept { return max_; }
  // The caption is the window text (SetText).

protected:
  void Paint(HDC dc, const RECT& client) override;

private:
  int min_ = 0, max_ = 100, position_ = 0;
};
