/*
 * Actions keep a caption and enabled, visible and checked flags, and tell their listeners only
 * when one really changes. Action lists register with the application while they exist.
 */
#include "widgets/win32/uActions.h"

#include "widgets/win32/uApplication.h"

bool TAction::Execute() {
  Update();
  // OnUpdate runs first, so a handler that disables the action stops it here.
  if (!enabled_ || !OnExecute) return false;
  OnExecute(*this);
  return true;
}

void TAction::Update() {
  if (OnUpdate) OnUpdate(*this);
}

void TAction::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Changed();
}

void TAction::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Changed();
}

void TAction::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Changed();
}

void TAction::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  Changed();
}

void TAction::AddListener(std::function<void(const TAction&)> listener) {
  listeners_.push_back(std::move(listener));
  // The new listener is called at once, so it starts in step with the current state.
  listeners_.back()(*this);
}

void TAction::Changed() {
  for (auto& listener : listeners_) listener(*this);
}

TActionList::TActionList() { Application().RegisterActionList(this); }

TActionList::~TActionList() { Application().UnregisterActionList(this); }

void TActionList::UpdateActions() {
  for (TAction* action : actions_) action->Update();
}
