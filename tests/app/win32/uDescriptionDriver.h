#pragma once
// Drives a modal description window from inside its own message loop: a thread
// timer of the test thread runs queued steps while the window is shown, and
// answers message boxes (found among the thread's windows) with the button a test
// queued, keeping their texts. Timer callbacks run in whatever message loop the
// thread is in, the window's or a message box's.
#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/win32/frmDescription.h"
#include "widgets/win32/uApplication.h"

namespace describe_test {

// A step returns true when it is done; false runs it again on the next tick.
using TStep = std::function<bool(TFormDescription&)>;

struct TBoxAnswer {
  std::string caption;
  int button;  // IDYES, IDNO, IDOK
  // Run while the box is still open, just before it is answered.
  std::function<void()> before;
};

class TDescriptionDriver {
public:
  TDescriptionDriver();
  ~TDescriptionDriver();
  TDescriptionDriver(const TDescriptionDriver&) = delete;
  TDescriptionDriver& operator=(const TDescriptionDriver&) = delete;

  void Then(TStep step) { steps_.push_back(std::move(step)); }
  // A step that closes the window with Esc sent to one of its buttons.
  void ThenEscape();
  void Answer(const std::string& caption, int button, std::function<void()> before = {}) {
    answers_.push_back({caption, button, std::move(before)});
  }

  // Texts of the boxes answered, in order; boxes nobody expected are answered
  // No or OK and listed as "unexpected: <caption>: <text>".
  std::vector<std::string> BoxTexts;
  // The window that owned each of those boxes, and whether the main form could
  // take input while the box was open.
  std::vector<HWND> BoxOwners;
  std::vector<bool> MainEnabledUnderBox;
  // Set when the window stayed open with no step left and the driver closed it.
  bool ClosedByDriver = false;
  bool StepsDone() const { return steps_.empty(); }
  bool AnswersDone() const { return answers_.empty(); }

private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  void OnTick();
  bool AnswerOpenBox();

  std::deque<TStep> steps_;
  std::deque<TBoxAnswer> answers_;
  UINT_PTR timer_ = 0;
  bool inStep_ = false;
  int idleTicks_ = 0;
  static inline TDescriptionDriver* current_ = nullptr;
};

// How often the driver looks at the thread's windows.
inline constexpr UINT kDriverTickMs = 40;
// Ticks a shown window may sit with no step left before the driver closes it, so
// that a failing test ends instead of waiting forever.
inline constexpr int kDriverIdleTicks = 100;

inline TDescriptionDriver::TDescriptionDriver() {
  current_ = this;
  timer_ = SetTimer(nullptr, 0, kDriverTickMs, Tick);
}

inline TDescriptionDriver::~TDescriptionDriver() {
  KillTimer(nullptr, timer_);
  if (current_ == this) current_ = nullptr;
}

inline void TDescriptionDriver::ThenEscape() {
  Then([](TFormDescription& form) {
    PostMessageA(form.btnNext->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    return true;
  });
}

inline void CALLBACK TDescriptionDriver::Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (current_) current_->OnTick();
}

struct TBoxSearch {
  HWND box = nullptr;
};

inline BOOL CALLBACK FindBox(HWND window, LPARAM context) {
  char cls[32] = {};
  GetClassNameA(window, cls, sizeof cls);
  if (std::string(cls) == "#32770" && IsWindowVisible(window)) {
    reinterpret_cast<TBoxSearch*>(context)->box = window;
    return FALSE;
  }
  return TRUE;
}

inline BOOL CALLBACK FindBoxText(HWND child, LPARAM context) {
  char cls[32] = {};
  GetClassNameA(child, cls, sizeof cls);
  char text[1024] = {};
  GetWindowTextA(child, text, sizeof text);
  if (std::string(cls) == "Static" && text[0]) {
    *reinterpret_cast<std::string*>(context) = text;
    return FALSE;
  }
  return TRUE;
}

inline bool TDescriptionDriver::AnswerOpenBox() {
  TBoxSearch search;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&search));
  if (!search.box) return false;
  char caption[256] = {};
  GetWindowTextA(search.box, caption, sizeof caption);
  std::string text;
  EnumChildWindows(search.box, FindBoxText, reinterpret_cast<LPARAM>(&text));
  int button = GetDlgItem(search.box, IDNO) ? IDNO : IDOK;
  BoxOwners.push_back(GetWindow(search.box, GW_OWNER));
  const TForm* main = Application().MainForm();
  MainEnabledUnderBox.push_back(main && IsWindowEnabled(main->Handle()));
  if (!answers_.empty() && answers_.front().caption == caption) {
    const TBoxAnswer answer = answers_.front();
    answers_.pop_front();
    button = answer.button;
    BoxTexts.push_back(text);
    if (answer.before) answer.before();
  } else {
    BoxTexts.push_back("unexpected: " + std::string(caption) + ": " + text);
  }
  PostMessageA(search.box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(search.box, button)));
  return true;
}

inline void TDescriptionDriver::OnTick() {
  if (AnswerOpenBox()) return;
  if (inStep_ || !FormDescription || !DescriptionShown || !IsWindowVisible(FormDescription->Handle())) return;
  if (steps_.empty()) {
    if (++idleTicks_ >= kDriverIdleTicks) {
      ClosedByDriver = true;
      FormDescription->Close();
    }
    return;
  }
  idleTicks_ = 0;
  inStep_ = true;
  TStep step = steps_.front();
  const bool done = step(*FormDescription);
  inStep_ = false;
  if (done && !steps_.empty()) steps_.pop_front();
}

}  // namespace describe_test
