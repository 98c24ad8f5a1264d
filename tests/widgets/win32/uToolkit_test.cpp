/*
 * Exercises the Win32 widget toolkit. Its text in lists and captions must round-trip as UTF-8,
 * including letters outside the ANSI code page. Exceptions thrown from handlers that the system
 * calls must reach Application().OnException instead of escaping. Form key preview must see keys
 * before the focused control. Actions must update at idle and drive their buttons, and a page
 * control must show one page at a time. Two small subclasses record the keys that reach the form
 * and the button.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "widgets/win32/uActions.h"
#include "widgets/win32/uApplication.h"
#include "widgets/win32/uControl.h"
#include "widgets/win32/uListView.h"
#include "widgets/win32/uTimer.h"
#include "widgets/win32/uForm.h"
#include "widgets/win32/uListView.h"
#include "widgets/win32/uPageControl.h"

namespace {

class TKeyForm : public TForm {
public:
  // KeyPreview makes the form's FormKeyDown run before the focused control gets the key.
  TKeyForm() : TForm("keys", 200, 100) { KeyPreview = true; }
  std::string seen;

protected:
  bool FormKeyDown(WORD key) override {
    seen += static_cast<char>(key);
    // Returning true tells the toolkit the key is handled, so the control should not see it.
    return key == 'X';  // consumes X only
  }
};

class TKeyButton : public TButton {
public:
  using TButton::TButton;
  std::string seen;

protected:
  // Every WM_KEYDOWN that reaches the button's own window procedure is recorded before the normal
  // handling runs, so seen shows exactly which keys got past the form.
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_KEYDOWN) seen += static_cast<char>(wParam);
    return TButton::WndProc(message, wParam, lParam);
  }
};

}  // namespace

// Row texts are UTF-8 and reach the control unchanged, also letters the ANSI
// code page cannot hold (they would come back as question marks through it).
TEST(Toolkit, ListViewRowsKeepEveryLetter) {
  Application().Initialize();
  TForm form("list", 300, 200);
  TListView list(&form);
  list.AddColumn("Name", 100);
  list.AddColumn("File", 100);
  // The file paths mix non-ASCII folder names with ASCII file names. The last one holds a
  // four-byte UTF-8 letter, which becomes a surrogate pair in UTF-16.
  const std::vector<std::string> rows[] = {
      {"Caf\xC3\xA9", "c:\\caf\xC3\xA9\\a.exe"},
      {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "c:\\\xD0\x98\\b.exe"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "c:\\\xF0\x9F\x98\x80\\c.exe"},
  };
  for (const auto& row : rows) list.AddRow(row, 0, nullptr);
  ASSERT_EQ(list.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    // Text reads the cell back from the control, so equality shows that the UTF-8 text survived
    // the round trip through the control's wide strings.
    EXPECT_EQ(list.Text(i, 0), rows[i][0]);
    EXPECT_EQ(list.Text(i, 1), rows[i][1]);
  }
}

// Captions of the toolkit's own windows and of system controls keep them too.
TEST(Toolkit, CaptionsKeepEveryLetter) {
  Application().Initialize();
  const std::string caption = "Caf\xC3\xA9 \xD0\x98\xD0\xB2 \xE4\xB8\xAD \xF0\x9F\x98\x80";
  TForm form(caption, 300, 200);
  EXPECT_EQ(form.Text(), caption);
  TButton button(&form, caption);
  EXPECT_EQ(button.Text(), caption);
  // SetText after creation is checked too, not only the caption passed at construction.
  form.SetText("x " + caption);
  button.SetText("y " + caption);
  EXPECT_EQ(form.Text(), "x " + caption);
  EXPECT_EQ(button.Text(), "y " + caption);
}

TEST(Toolkit, AnUnexpectedErrorInAHandlerReachesTheErrorBoxAndTheProgramGoesOn) {
  std::string shown;
  Application().OnException = [&](const std::string& message) { shown = message; };
  TForm form("errors", 100, 100);
  TPaintBox box(&form);
  // The exception is thrown inside a handler that the window procedure calls from SendMessageA.
  // The toolkit must catch it and hand its message to OnException, so SendMessageA returns
  // normally.
  box.OnMouseDown = [](int, int) { throw std::runtime_error("List index out of bounds (7)"); };
  SendMessageA(box.Handle(), WM_LBUTTONDOWN, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(shown, "List index out of bounds (7)");
  // OnException is reset because the handler captures a local that dies with this test.
  Application().OnException = nullptr;
}

// The list view's sort callback and the timer procedure are called by the
// system too: an error in them reaches the error box, never the system's frames.
TEST(Toolkit, ErrorsInSortAndTimerCallbacksReachTheErrorBox) {
  std::vector<std::string> shown;
  Application().OnException = [&](const std::string& message) { shown.push_back(message); };
  TForm form("callbacks", 100, 100);
  TListView list(&form);
  int a = 1, b = 2;
  list.AddRow({"a"}, 0, &a);
  list.AddRow({"b"}, 0, &b);
  // The comparer throws on each call. The list must still hold both rows afterwards, and only the
  // first report is checked, since a sort may call the comparer more than once.
  list.Sort([](void*, void*) -> int { throw std::runtime_error("compare failed"); });
  EXPECT_EQ(list.Count(), 2);
  TTimer timer(10);
  // The timer disables itself before throwing. It therefore fires once, and the wait below ends as
  // soon as Enabled() turns false; otherwise it gives up after 5000.
  timer.OnTimer = [&timer] {
    timer.SetEnabled(false);
    throw std::runtime_error("timer failed");
  };
  timer.SetEnabled(true);
  Application().ProcessMessagesUntil([&] { return !timer.Enabled(); }, 5000);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "compare failed");
  EXPECT_EQ(shown.back(), "timer failed");
  Application().OnException = nullptr;
}

TEST(Toolkit, KeyPreviewSeesKeysFirstAndCanConsumeThem) {
  TKeyForm form;
  TKeyButton button(&form, "b");
  form.Show();
  // All three keys are posted to the button, not the form. Only ProcessMessages delivers them, so
  // the form's hook and the button's procedure both run inside that call.
  for (WORD key : {'A', 'X', 'B'}) PostMessageA(button.Handle(), WM_KEYDOWN, key, 0);
  Application().ProcessMessages();
  EXPECT_EQ(form.seen, "AXB");
  // "AXB" on the form and "AB" on the button show that the form saw each key first and that
  // consuming X kept it from the button.
  EXPECT_EQ(button.seen, "AB");
}

TEST(Toolkit, ActionsUpdateWhenIdleAndDriveTheirButtons) {
  TForm form("actions", 200, 100);
  TActionList list;
  TAction action("&Start Scan");
  bool allowed = false;
  int executed = 0;
  // OnUpdate is only called from Application().Idle(), so the button's enabled state follows
  // allowed only after each Idle call.
  action.OnUpdate = [&](TAction& a) { a.SetEnabled(allowed); };
  action.OnExecute = [&](TAction&) { ++executed; };
  list.Add(action);
  TButton button(&form, "");
  button.SetAction(action);
  EXPECT_EQ(button.Text(), "&Start Scan");

  Application().Idle();
  EXPECT_FALSE(button.Enabled());
  EXPECT_FALSE(action.Execute());  // a disabled action does nothing
  allowed = true;
  Application().Idle();
  EXPECT_TRUE(button.Enabled());
  // The click arrives as the WM_COMMAND that a button sends to its parent, with the button's
  // handle in lParam. The form must map that handle back to the button and run its action.
  SendMessageA(form.Handle(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(button.Handle()));
  EXPECT_EQ(executed, 1);
  // Changing the action's caption must carry through to the button bound to it.
  action.SetCaption("&Stop Scan");
  EXPECT_EQ(button.Text(), "&Stop Scan");
}

TEST(Toolkit, PageControlShowsOnePageAtATime) {
  TForm form("pages", 200, 100);
  TPageControl pages(&form);
  pages.SetBounds(0, 0, 200, 100);
  for (const char* caption : {"a", "b", "c"}) pages.AddPage(caption);
  std::string left;
  // OnChange receives the page being left, or nullptr when no page was active. Going to page 1
  // appends "-", repeating index 1 appends nothing, going to page 2 appends "b", and index 7 is
  // ignored, which gives "-b".
  pages.OnChange = [&](TTabSheet* page) { left += page ? page->Caption() : "-"; };
  pages.SetActivePageIndex(1);
  pages.SetActivePageIndex(1);  // no change, no event
  pages.SetActivePageIndex(2);
  pages.SetActivePageIndex(7);  // out of range: ignored
  EXPECT_EQ(left, "-b");
  EXPECT_EQ(pages.ActivePageIndex(), 2);
  // Only the active page is visible, so exactly one of the three sheets reports Visible.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pages.Pages(i).Visible(), i == 2);
}
