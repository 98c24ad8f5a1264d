#pragma once
// User commands: an action has a caption and enabled/visible/checked state, an
// Execute handler and an Update handler that the idle pass runs. Controls bound
// to an action follow its state.
#include <functional>
#include <string>
#include <vector>

class TAction {
public:
  explicit TAction(std::string caption = {}) : caption_(std::move(caption)) {}

  std::function<void(TAction&)> OnExecute;
  std::function<void(TAction&)> OnUpdate;

  // Runs Update, then OnExecute when the action is enabled; true when it ran.
  bool Execute();
  void Update();

  const std::string& Caption() const noexcept { return caption_; }
  void SetCaption(const std::string& caption);
  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const noexcept { return visible_; }
  void SetVisible(bool visible);
  bool Checked() const noexcept { return checked_; }
  void SetChecked(bool checked);

  // Called after every change of state, for bound controls.
  void AddListener(std::function<void(const TAction&)> listener);

private:
  void Changed();
  std::string caption_;
  bool enabled_ = true;
  bool visible_ = true;
  bool checked_ = false;
  std::vector<std::function<void(const TAction&)>> listeners_;
};

// Registers its actions with the application's idle pass for as long as it lives.
class TActionList {
public:
  TActionList();
  ~TActionList();
  TActionList(const TActionList&) = delete;
  TActionList& operator=(const TActionList&) = delete;

  void Add(TAction& action) { actions_.push_back(&action); }
  void UpdateActions();

private:
  std::vector<TAction*> actions_;
};
