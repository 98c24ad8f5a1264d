#pragma once
// A popup menu whose items are actions: each shows its action's caption and
// enabled state when the menu opens, and runs the action when chosen.
#include <windows.h>

#include <vector>

#include "util/win32/uHandles.h"
#include "widgets/win32/uActions.h"

class TPopupMenu {
public:
  TPopupMenu();
  TPopupMenu(const TPopupMenu&) = delete;
  TPopupMenu& operator=(const TPopupMenu&) = delete;

  // isDefault: the item is shown in bold.
  void AddAction(TAction& action, bool isDefault = false);
  void AddSeparator();
  // Shows the menu at a screen point for owner and runs the chosen action.
  void Popup(HWND owner, POINT at);

  HMENU Handle() const noexcept { return menu_.get(); }
  // The menu's state as it would open now: captions and enabled flags refreshed.
  void Refresh();

private:
  // A menu not attached to a window is not destroyed by the system.
  TMenuHandle menu_;
  std::vector<TAction*> actions_;  // by command id - 1; null for separators
};
