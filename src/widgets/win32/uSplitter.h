#pragma once
// A horizontal bar between two controls stacked vertically; dragging it moves
// the border between them.
#include <functional>

#include "widgets/win32/uControl.h"

class TSplitter : public TPanel {
public:
  explicit TSplitter(TControl* parent);
  // The bar was dragged by dy pixels (negative: up).
  std::function<void(int dy)> OnMoved;

protected:
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  bool dragging_ = false;
  int grabY_ = 0;
};
