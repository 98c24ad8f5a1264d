/*
 * Builds a popup menu from actions. Each item's command id is its 1-based position in actions_,
 * and separators take a null slot so the positions stay aligned. Popup refreshes captions and
 * enabled states, tracks the menu and runs the chosen action itself. Actions are held by pointer,
 * so each one must outlive the menu.
 */
#include "widgets/win32/uPopupMenu.h"

TPopupMenu::TPopupMenu() : menu_(CreatePopupMenu()) {}

void TPopupMenu::AddAction(TAction& action, bool isDefault) {
  actions_.push_back(&action);
  // The first action gets id 1, leaving 0, which TrackPopupMenu returns when nothing is chosen.
  const UINT id = static_cast<UINT>(actions_.size());
  AppendMenuA(menu_.get(), MF_STRING, id, action.Caption().c_str());
  if (isDefault) SetMenuDefaultItem(menu_.get(), id, FALSE);
}

void TPopupMenu::AddSeparator() {
  actions_.push_back(nullptr);
  AppendMenuA(menu_.get(), MF_SEPARATOR, 0, nullptr);
}

void TPopupMenu::Refresh() {
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    TAction* action = actions_[i];
    if (!action) continue;
    action->Update();
    const UINT id = static_cast<UINT>(i + 1);
    // Only the text: replacing the whole item would drop its bold (default) state.
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<char*>(action->Caption().c_str());
    SetMenuItemInfoA(menu_.get(), id, FALSE, &info);
    EnableMenuItem(menu_.get(), id, MF_BYCOMMAND | (action->Enabled() ? MF_ENABLED : MF_GRAYED));
  }
}

void TPopupMenu::Popup(HWND owner, POINT at) {
  Refresh();
  // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and TPM_NONOTIFY sends the
  // owner no menu notifications.
  const UINT id = static_cast<UINT>(TrackPopupMenu(menu_.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x,
                                                   at.y, 0, owner, nullptr));
  // An id of 0 (cancelled) or an out-of-range id runs nothing.
  if (id >= 1 && id <= actions_.size() && actions_[id - 1]) actions_[id - 1]->Execute();
}
