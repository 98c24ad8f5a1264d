#pragma once
// The system's standard controls the settings page uses: check boxes, one-line
// edits and a group box.
#include <functional>
#include <string>

#include "widgets/win32/uControl.h"

// A check box. A click by the user, and a change of state by the program,
// both run OnClick after the state has changed; setting the state it already
// has runs nothing.
class TCheckBox : public TControl {
public:
  TCheckBox(TControl* parent, const std::string& caption, bool checked = false);
  bool Checked() const;
  void SetChecked(bool checked);
  std::function<void()> OnClick;

protected:
  void CommandNotify(WORD code) override;
};

// A one-line edit; its text is the control's text. A masked edit shows every
// character as a bullet (for secrets: the text is still the control's text).
class TEdit : public TControl {
public:
  enum class TMask { None, Secret };
  explicit TEdit(TControl* parent, const std::string& text = {}, TMask mask = TMask::None);
  bool Masked() const;
};

// A captioned frame around controls created as its children; hiding it hides
// them. Painted by the toolkit on its parent's colour: the system's group box
// leaves its inside unpainted, so whatever was drawn there before shows through.
class TGroupBox : public TControl {
public:
  TGroupBox(TControl* parent, const std::string& caption);

protected:
  void Paint(HDC dc, const RECT& client) override;
};
