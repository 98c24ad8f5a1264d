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
  // The caption is the window text (SetText), drawn over the bar: on one line,
  // or broken into lines when the bar is too narrow for one.
  struct TCaptionLayout {
    HFONT font;   // the control's font, or a smaller size of it where lines would not fit the height
    RECT area;    // where the text is drawn
    UINT format;  // DrawText flags
  };
  // How the caption is drawn in a client rectangle; painting and tests both ask.
  TCaptionLayout CaptionLayout(HDC dc, const RECT& client) const;

protected:
  void Paint(HDC dc, const RECT& client) override;

private:
  int min_ = 0, max_ = 100, position_ = 0;
};
