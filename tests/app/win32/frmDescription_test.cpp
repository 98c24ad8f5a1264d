// The description window under Wine with its real handlers: the real main window
// and real scans of startup entries and browser helper objects this test adds to
// the prefix, the real removal entry point (with test removal routines plugged
// in), and the real confirmation and message boxes, answered by finding them
// among the thread's windows and pressing their buttons.
#include "app/win32/frmDescription.h"

#include <richedit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "describe/PeFixtures.h"
#include "describe/uDescriptionPage.h"
#include "support/uMainWindowTest.h"
#include "util/uCommandLine.h"
#include "uDescriptionDriver.h"

using namespace describe_test;

namespace {

constexpr char kTitle[] = "Nettlebane test";
COLORREF ToColorRef(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

std::string Hex(COLORREF c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

// A pixel of the window's client area as the screen shows it.
COLORREF PixelAt(HWND window, int x, int y) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // Wine hands the window's drawing, and its showing and placing, to the X
  // server when this thread next waits for messages, while the screen is read
  // through a connection of its own: a window shown a moment ago could still be
  // missing there. A wait of no time sends them.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
  POINT at{x, y};
  ClientToScreen(window, &at);
  HDC screen = GetDC(nullptr);
  const COLORREF color = GetPixel(screen, at.x, at.y);
  ReleaseDC(nullptr, screen);
  return color;
}

std::string WindowText(HWND window) {
  char text[2048] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// The text a rich edit shows, as the user reads it.
std::string ShownText(const THtmlView& view) {
  const int length = GetWindowTextLengthA(view.EditHandle());
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  GetWindowTextA(view.EditHandle(), text.data(), length + 1);
  text.resize(std::strlen(text.c_str()));
  return text;
}

int DescriptionWindowsOfThread() {
  int count = 0;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM context) {
        if (dynamic_cast<TFormDescription*>(TControl::FromHandle(window)) && IsWindowVisible(window))
          ++*reinterpret_cast<int*>(context);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

// Status picture fills, in status order, as the data module draws them.
constexpr COLORREF kBadgeFill[] = {RGB(0x9A, 0x9A, 0x9A), RGB(0xD9, 0x2B, 0x2B), RGB(0x2E, 0xA0, 0x3C),
                                   RGB(0xF0, 0x9A, 0x1C)};

// What the header shows for the entry on screen, checked against the entry.
void ExpectHeaderOf(TFormDescription& form, const TUnitInfo& entry) {
  SCOPED_TRACE(entry.Name);
  const std::string file = ItemFileOf(entry.FileName);
  EXPECT_EQ(WindowText(form.Handle()), DescriptionCaption(entry.FileName, entry.Status));
  EXPECT_EQ(form.labCaption->Text(), entry.Name);
  EXPECT_EQ(form.labType->Text(), file);
  EXPECT_EQ(form.lDesc->Text(), std::string(KindCaptionOf(entry.Kind)));
  EXPECT_EQ(form.imgStatus->ImageIndex(), entry.Status);
  const TStatusColors colors = StatusColorsOf(entry.Status);
  EXPECT_EQ(form.grTop->StartColor(), ToColorRef(colors.Start));
  EXPECT_EQ(form.grTop->EndColor(), ToColorRef(colors.End));
  EXPECT_EQ(form.grBottom->StartColor(), ToColorRef(colors.Start));
  EXPECT_EQ(form.grBottom->EndColor(), ToColorRef(colors.Start));
  EXPECT_EQ(form.shTop->Color(), ToColorRef(colors.Rule));
  // The screen: top and bottom rows of the header between picture and text, the
  // rule, the footer's left edge, and the left part of the status picture's badge.
  const HWND window = form.Handle();
  const COLORREF top = PixelAt(window, 72, 0);
  const COLORREF bottom = PixelAt(window, 72, kDescriptionHeaderHeight - 1);
  const COLORREF rule = PixelAt(window, 300, kDescriptionHeaderHeight + 2);
  const COLORREF footer = PixelAt(window, 2, kDescriptionClientHeight - 3);
  const COLORREF badge = PixelAt(window, 5 + 8, 5 + 32);
  EXPECT_TRUE(Near(top, ToColorRef(colors.Start), 8)) << Hex(top);
  EXPECT_TRUE(Near(bottom, ToColorRef(colors.End), 8)) << Hex(bottom);
  EXPECT_TRUE(Near(rule, ToColorRef(colors.Rule), 0)) << Hex(rule);
  EXPECT_TRUE(Near(footer, ToColorRef(colors.Start), 0)) << Hex(footer);
  EXPECT_TRUE(Near(badge, kBadgeFill[entry.Status], 0)) << Hex(badge);
}

class DescriptionTest : public TMainWindowTest {
protected:
  void SetUp() override {
    Application().Title = kTitle;
    Application().OnException = [this](const std::string& message) { errors_.push_back(message); };
    CreateMainWindow();
    Page().ShowDescription = RealShowDescription;
    Page().OnThreatSound = [this] { ++sounds_; };
    MalwareCollector().RemoveStartup = [this](TUnitInfo& item) {
      removed_.push_back(item.Name);
      return removalWorks_;
    };
  }
  void TearDown() override {
    DestroyMainWindow();
    Application().OnException = nullptr;
    EXPECT_FALSE(DescriptionShown);
    EXPECT_EQ(FormDescription, nullptr);
  }
  // The description window as the scan page opens it: over the main window,
  // its removals reported to the page.
  int Show(const TUnitInfo& item) { return Page().ShowDescription(item); }
  // Lists items as the scan's found-item handler does: a row each and a removal-engine copy.
  void List(std::vector<TUnitInfo>& items) {
    for (TUnitInfo& item : items) Page().ThreadItemFound(&item);
  }
  int Rows() { return Page().lvMalware->Count(); }

  std::vector<std::string> errors_, removed_;
  bool removalWorks_ = true;
  int sounds_ = 0;
};

TUnitInfo Item(const std::string& name, TUnitStatus status, TUnitKind kind = ukStartup,
               const std::string& fileName = "C:\\nowhere\\none.exe") {
  TUnitInfo item;
  item.Name = name;
  item.Status = status;
  item.Kind = kind;
  item.FileName = fileName;
  item.Description = "About " + name;
  return item;
}

// One real scan: the window opens on the first threat when the scan finishes, then
// on an item of every status and of every kind, showing each in its colours.
TEST_F(DescriptionTest, RealScanOpensOnTheFirstThreatThenOnEveryStatusAndKind) {
  const TPreparedPrefix prefix;
  TDescriptionDriver driver;
  std::string shownAtFinish;
  bool ownerDisabled = false;
  driver.Then([&](TFormDescription& form) {
    shownAtFinish = form.labCaption->Text();
    ownerDisabled = !IsWindowEnabled(form_->Handle());
    return true;
  });
  driver.ThenEscape();
  Page().actStartScan.Execute();
  ASSERT_TRUE(WaitForScanEnd());
  EXPECT_TRUE(driver.StepsDone());
  EXPECT_FALSE(driver.ClosedByDriver);
  EXPECT_EQ(sounds_, 1);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
  std::string firstThreat;
  for (int row = 0; row < Rows() && firstThreat.empty(); ++row)
    if (Page().RowItem(row)->Status == usThreat) firstThreat = Page().RowItem(row)->Name;
  EXPECT_EQ(shownAtFinish, firstThreat);

  std::string listed;
  for (int i = 0; i < MalwareCollector().Count(); ++i) {
    const TUnitInfo& e = MalwareCollector().Items(i);
    listed += e.Name + " (" + UnitKindNames[e.Kind] + ", " + UnitStatusNames[e.Status] + ")\n";
  }
  const auto firstWith = [](auto predicate) {
    for (int i = 0; i < MalwareCollector().Count(); ++i)
      if (predicate(MalwareCollector().Items(i))) return i;
    return -1;
  };
  std::vector<int> shownEntries;
  for (int status = usUnknown; status <= usSuspicious; ++status) {
    const int i = firstWith([status](const TUnitInfo& e) { return e.Status == status; });
    ASSERT_GE(i, 0) << "no " << UnitStatusNames[status] << " item in:\n" << listed;
    shownEntries.push_back(i);
  }
  for (int kind = ukBHO; kind <= ukService; ++kind) {
    const int i = firstWith([kind](const TUnitInfo& e) { return e.Kind == kind; });
    ASSERT_GE(i, 0) << "no " << UnitKindNames[kind] << " item in:\n" << listed;
    shownEntries.push_back(i);
  }
  for (int index : shownEntries) {
    const TUnitInfo entry = MalwareCollector().Items(index);
    TDescriptionDriver each;
    each.Then([&](TFormDescription& form) {
      EXPECT_EQ(form.ItemIndex, index);
      EXPECT_EQ(form.Pages->ActivePageIndex(), dpGeneral);
      EXPECT_FALSE(form.TabsVisible());
      ExpectHeaderOf(form, entry);
      EXPECT_NE(form.wbDesc->Html().find("<p><b>Signed by:</b> "), std::string::npos);
      return true;
    });
    each.ThenEscape();
    EXPECT_EQ(Show(entry), IDCANCEL);
    EXPECT_TRUE(each.StepsDone()) << entry.Name;
  }

  EXPECT_TRUE(errors_.empty());
}

TEST_F(DescriptionTest, NavigationWrapsAroundWithOneTwoAndThreeItems) {
  std::vector<TUnitInfo> items = {Item("first", usThreat), Item("second", usSecure), Item("third", usUnknown)};
  struct Case {
    std::size_t count;
    const char* action;  // "next" or "prev", applied in order from the first item
    std::vector<int> indexes;
  };
  const Case cases[] = {
      {1, "next", {0, 0}}, {1, "prev", {0, 0}}, {2, "next", {1, 0, 1}},
      {2, "prev", {1, 0, 1}}, {3, "prev", {2, 1, 0, 2}}, {3, "next", {1, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " " + c.action);
    Page().lvMalware->Clear();
    MalwareCollector().Clear();
    std::vector<TUnitInfo> listed(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(c.count));
    List(listed);
    std::vector<int> seen;
    bool enabled = false, buttonEnabled = false;
    TDescriptionDriver driver;
    driver.Then([&](TFormDescription& form) {
      Application().Idle();
      enabled = form.actGoNext.Enabled() && form.actGoPrev.Enabled();
      buttonEnabled = IsWindowEnabled(form.btnNext->Handle()) && IsWindowEnabled(form.btnPrev->Handle());
      for (std::size_t step = 0; step < c.indexes.size(); ++step) {
        TAction& action = std::string(c.action) == "next" ? form.actGoNext : form.actGoPrev;
        if (!action.Execute()) break;
        seen.push_back(form.ItemIndex);
        EXPECT_EQ(form.labCaption->Text(), listed[static_cast<std::size_t>(form.ItemIndex)].Name);
      }
      return true;
    });
    driver.ThenEscape();
    Show(listed[0]);
    EXPECT_EQ(enabled, c.count > 1);
    EXPECT_EQ(buttonEnabled, c.count > 1);
    EXPECT_EQ(seen, c.count > 1 ? c.indexes : std::vector<int>{});
  }
}

TEST_F(DescriptionTest, RemovesThreatsWithoutAQuestionOthersOnYesAndTheLastClosesTheWindow) {
  std::vector<TUnitInfo> items = {Item("Bad One", usThreat), Item("Odd One", usUnknown), Item("Good One", usSecure)};
  List(items);
  TDescriptionDriver driver;
  std::vector<std::string> shown;
  const auto clean = [&](TFormDescription& form) {
    form.actClean.Execute();
    if (DescriptionShown) shown.push_back(form.labCaption->Text());
    return true;
  };
  driver.Then(clean);  // the threat: no question
  driver.Then(clean);  // Odd One: No
  driver.Answer("Confirmation", IDNO);
  driver.Then(clean);  // Odd One: Yes
  driver.Answer("Confirmation", IDYES);
  driver.Then([&](TFormDescription& form) {
    removalWorks_ = false;  // Good One: Yes, but the removal fails
    return clean(form);
  });
  driver.Answer("Confirmation", IDYES);
  driver.Answer(kTitle, IDOK);
  driver.Then([&](TFormDescription& form) {
    removalWorks_ = true;  // Good One again: the last item goes and the window with it
    return clean(form);
  });
  driver.Answer("Confirmation", IDYES);
  EXPECT_EQ(Show(items[0]), IDCANCEL);
  EXPECT_TRUE(driver.StepsDone());
  EXPECT_TRUE(driver.AnswersDone());
  EXPECT_FALSE(driver.ClosedByDriver);
  EXPECT_EQ(driver.BoxTexts, (std::vector<std::string>{
                                 "Do you really want to delete \"Odd One\" from your system?",
                                 "Do you really want to delete \"Odd One\" from your system?",
                                 "Do you really want to delete \"Good One\" from your system?",
                                 "Sorry, I can't delete this item.",
                                 "Do you really want to delete \"Good One\" from your system?"}));
  EXPECT_EQ(removed_, (std::vector<std::string>{"Bad One", "Odd One", "Good One", "Good One"}));
  // After each removal the first remaining item; a refusal or failure stays put.
  EXPECT_EQ(shown, (std::vector<std::string>{"Odd One", "Odd One", "Good One", "Good One"}));
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(MalwareCollector().Count(), 0);
  EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
}

// The window writes the file's company and version into the removal engine's
// entry, after which the results row's own item no longer finds the entry by
// IndexOfItem; the window still opens on it, matched by the fields it never writes.
TEST_F(DescriptionTest, OpensAgainOnAnEntryWhoseCompanyItRewrote) {
  const std::string file = BuildPath("tests/describe/fixtures/nbhostile.dll");
  std::vector<TUnitInfo> items = {Item("Versioned", usSuspicious, ukActiveX, file), Item("Other", usThreat)};
  items[0].Company = "Company as scanned";
  List(items);
  for (int round = 0; round < 2; ++round) {
    TDescriptionDriver driver;
    std::string shown;
    driver.Then([&](TFormDescription& form) {
      shown = form.labCaption->Text();
      return true;
    });
    driver.ThenEscape();
    EXPECT_EQ(Show(items[0]), IDCANCEL) << round;
    EXPECT_EQ(shown, "Versioned") << round;
    EXPECT_EQ(MalwareCollector().Items(0).Company, "<b>Evil & Co</b>");
    EXPECT_EQ(MalwareCollector().Items(0).Version, "6.6</p><h1>big");
    EXPECT_EQ(MalwareCollector().IndexOfItem(items[0]), -1);
  }
  EXPECT_EQ(DescriptionEntryOf(items[0]), 0);
  EXPECT_EQ(DescriptionEntryOf(items[1]), 1);
}

// After the window rewrote an entry's company, Remove on the results page still
// finds that row's entry (by the entry made for the row, not by its texts) and
// removes exactly it.
TEST_F(DescriptionTest, ScanPageRemovesAnEntryWhoseCompanyTheWindowRewrote) {
  const std::string file = BuildPath("tests/describe/fixtures/nbhostile.dll");
  std::vector<TUnitInfo> items = {Item("Other", usThreat, ukActiveX), Item("Versioned", usSuspicious, ukActiveX, file)};
  items[1].Company = "Company as scanned";
  List(items);
  std::vector<std::string> removed;
  MalwareCollector().RemoveActiveX = [&](TUnitInfo& item) {
    removed.push_back(item.Name);
    return true;
  };
  TDescriptionDriver driver;
  driver.ThenEscape();
  EXPECT_EQ(Show(items[1]), IDCANCEL);
  ASSERT_EQ(MalwareCollector().Items(1).Company, "<b>Evil & Co</b>");
  ASSERT_EQ(MalwareCollector().IndexOfItem(items[1]), -1);  // the texts no longer find it
  form_->Confirm = [](const std::string&) { return IDYES; };
  Page().lvMalware->Select(1);
  Page().actRemoveCurent.Execute();
  MalwareCollector().RemoveActiveX = nullptr;
  EXPECT_EQ(removed, std::vector<std::string>{"Versioned"});
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Page().RowItem(0)->Name, "Other");
  ASSERT_EQ(MalwareCollector().Count(), 1);
  EXPECT_EQ(MalwareCollector().Items(0).Name, "Other");
  EXPECT_EQ(Page().EntryIndexOfRow(0), 0);
}

TEST_F(DescriptionTest, RemovalDeletesTheMatchingRowOfASortedList) {
  std::vector<TUnitInfo> items = {Item("b", usThreat), Item("a", usThreat), Item("c", usThreat)};
  List(items);
  Page().lvMalwareColumnClick(0);  // rows a, b, c; entries b, a, c
  TDescriptionDriver driver;
  driver.Then([](TFormDescription& form) {
    form.actClean.Execute();  // b
    return true;
  });
  driver.ThenEscape();
  Show(items[0]);
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(Page().RowItem(0)->Name, "a");
  EXPECT_EQ(Page().RowItem(1)->Name, "c");
  EXPECT_EQ(MalwareCollector().Items(0).Name, "a");
}

// The files an item can name: quoted command lines, no version resource, none at
// all, text pretending to be a DLL, markup in version strings, and the three
// signature cases.
TEST_F(DescriptionTest, EachKindOfFileShowsWhatCanBeReadAndNeverMarkup) {
  const std::string fixtures = BuildPath("tests/describe/fixtures") + "\\";
  // Text of more than 64 bytes in a file named like a DLL, removed at the end.
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string fakePath = std::string(temp) + "nb_fake_" + std::to_string(GetCurrentProcessId()) + ".dll";
  {
    std::ofstream out(fakePath, std::ios::binary);
    for (int line = 0; line < 4; ++line) out << "@echo off\r\nrem a script that calls itself a library\r\n";
  }
  struct TRemove {
    std::string path;
    ~TRemove() { DeleteFileA(path.c_str()); }
  } removeFake{fakePath};
  struct Case {
    TUnitInfo item;
    std::string labType;
    std::string caption;
    std::vector<std::string> inDesc;     // markup expected in the General page
    std::vector<std::string> inShown;    // text the user reads there
    std::vector<std::string> inSystem;   // markup of the Import/Export page ("=" prefix: exactly)
    std::string company, version;        // the entry afterwards
  };
  TUnitInfo quoted = Item("Quoted", usUnknown, ukStartup, "\"" + fixtures + "fxlib.dll\" /arg x");
  quoted.Company = "Held Co";
  quoted.Version = "9.9";
  TUnitInfo missing = Item("Missing", usSuspicious, ukBHO, "C:\\no\\such\\file.dll");
  missing.CLSID = "{00000000-0000-0000-0000-000000000001}";
  std::vector<Case> cases = {
      {quoted, fixtures + "fxlib.dll", "fxlib.dll\" /arg x - Unknown file",
       {"<p><b>Company Name:</b> Held Co</p><p><b>Author's remarks:</b> </p><p><b>Version:</b> 9.9</p>",
        "<p><b>Signed by:</b> not signed</p>"},
       {"Company Name: Held Co"},
       {"<b>Exports:</b>\r", ">fx_beta\t2\t"},
       "Held Co", "9.9"},
      {missing, "C:\\no\\such\\file.dll", "file.dll - Suspicious file",
       {"<p><b>GUID:</b> {00000000-0000-0000-0000-000000000001}</p>", "<p><b>Signed by:</b> no file to check</p>"},
       {},
       {"=</pre></font>"},
       "", ""},
      {Item("Fake", usThreat, ukStartup, fakePath), fakePath, ExtractFileNamePart(fakePath) + " - Threat file",
       {"<p><b>Signed by:</b> not signed</p>"},
       {},
       {"Invalid PE file format: No PE signature found"},
       "", ""},
      {Item("Hostile", usSecure, ukActiveX, fixtures + "nbhostile.dll"), fixtures + "nbhostile.dll",
       "nbhostile.dll - Secure file",
       {"&lt;b&gt;Evil &amp; Co&lt;/b&gt;", "6.6&lt;/p&gt;&lt;h1&gt;big"},
       {"Company Name: <b>Evil & Co</b>", "<a href=\"http://evil.example/\">click</a>", "Version: 6.6</p><h1>big"},
       {"<b>Imports:</b>"},
       "<b>Evil & Co</b>", "6.6</p><h1>big"},
      {Item("Signed", usSecure, ukService, fixtures + "fxlib_signed.dll"), fixtures + "fxlib_signed.dll",
       "fxlib_signed.dll - Secure file",
       {std::string("<p><b>Signed by:</b> ") + NB_TEST_SIGNER_NAME + " (signature verified)</p>"},
       {},
       {">fx_beta\t2\t"},
       "", ""},
      {Item("Tampered", usThreat, ukService, fixtures + "fxlib_tampered.dll"), fixtures + "fxlib_tampered.dll",
       "fxlib_tampered.dll - Threat file",
       {std::string("<p><b>Signed by:</b> ") + NB_TEST_SIGNER_NAME +
        " (signature not valid: the file was changed after it was signed)</p>"},
       {},
       {},
       "", ""},
  };
  std::vector<TUnitInfo> items;
  for (const Case& c : cases) items.push_back(c.item);
  List(items);
  TDescriptionDriver driver;
  driver.Then([&](TFormDescription& form) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.item.Name);
      EXPECT_EQ(form.ItemIndex, static_cast<int>(i));
      EXPECT_EQ(form.labType->Text(), c.labType);
      EXPECT_EQ(WindowText(form.Handle()), c.caption);
      for (const std::string& part : c.inDesc) EXPECT_NE(form.wbDesc->Html().find(part), std::string::npos) << part;
      const std::string shown = ShownText(*form.wbDesc);
      for (const std::string& part : c.inShown) EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;
      for (const std::string& part : c.inSystem) {
        if (part.front() == '=')
          EXPECT_EQ(form.wbSystem->Html(), part.substr(1));
        else
          EXPECT_NE(form.wbSystem->Html().find(part), std::string::npos) << part << "\n" << form.wbSystem->Html();
      }
      const TUnitInfo& entry = MalwareCollector().Items(static_cast<int>(i));
      EXPECT_EQ(entry.Company, c.company);
      EXPECT_EQ(entry.Version, c.version);
      form.actGoNext.Execute();
    }
    return true;
  });
  driver.ThenEscape();
  Show(items[0]);
  EXPECT_TRUE(driver.StepsDone());
  // The text file's message is on its page, not in the error box.
  EXPECT_TRUE(errors_.empty()) << (errors_.empty() ? "" : errors_.front());
}

TEST_F(DescriptionTest, WindowFrameTabsRevealedByCtrlShiftRightReleaseAndEscape) {
  std::vector<TUnitInfo> items = {Item("only", usSuspicious, ukBHO)};
  List(items);
  for (int round = 0; round < 2; ++round) {
    TDescriptionDriver driver;
    bool revealed = false;
    driver.Then([&](TFormDescription& form) {
      RECT client{};
      GetClientRect(form.Handle(), &client);
      EXPECT_EQ(client.right, kDescriptionClientWidth);
      EXPECT_EQ(client.bottom, kDescriptionClientHeight);
      const LONG style = GetWindowLongA(form.Handle(), GWL_STYLE);
      EXPECT_FALSE(style & WS_MINIMIZEBOX);
      EXPECT_FALSE(style & WS_MAXIMIZEBOX);
      EXPECT_TRUE(style & WS_SYSMENU);
      EXPECT_EQ(GetWindow(form.Handle(), GW_OWNER), form_->Handle());
      MINMAXINFO limits{};
      SendMessageA(form.Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
      EXPECT_EQ(limits.ptMinTrackSize.x, kDescriptionMinWidth);
      EXPECT_EQ(limits.ptMinTrackSize.y, kDescriptionMinHeight);
      EXPECT_EQ(form.Pages->Pages(dpGeneral).Caption(), "General");
      EXPECT_EQ(form.Pages->Pages(dpImportExport).Caption(), "Import/Export");

      // Only the right button, with Ctrl and Shift and nothing else, reveals the tabs.
      struct Release {
        UINT message;
        WPARAM flags;
      };
      for (const Release& r : {Release{WM_RBUTTONUP, 0}, Release{WM_RBUTTONUP, MK_CONTROL},
                               Release{WM_RBUTTONUP, MK_SHIFT}, Release{WM_LBUTTONUP, MK_CONTROL | MK_SHIFT},
                               Release{WM_MBUTTONUP, MK_CONTROL | MK_SHIFT}}) {
        SendMessageA(form.imgStatus->Handle(), r.message, r.flags, MAKELPARAM(10, 10));
        EXPECT_FALSE(form.TabsVisible()) << r.message << " " << r.flags;
      }
      EXPECT_FALSE(form.TabsVisible());
      SendMessageA(form.imgStatus->Handle(), WM_RBUTTONUP, MK_CONTROL | MK_SHIFT, MAKELPARAM(10, 10));
      revealed = form.TabsVisible();
      if (revealed) {
        // A click on the second tab shows the Import/Export page.
        SendMessageA(form.TabsHandle(), TCM_SETCURSEL, dpImportExport, 0);
        NMHDR change{form.TabsHandle(), 0, static_cast<UINT>(TCN_SELCHANGE)};
        SendMessageA(form.Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&change));
        EXPECT_EQ(form.Pages->ActivePageIndex(), dpImportExport);
        EXPECT_TRUE(IsWindowVisible(form.wbSystem->Handle()));
      }
      // The pages are read, not worked on: a double click selects nothing.
      const HWND edit = form.wbDesc->EditHandle();
      SendMessageA(edit, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 10));
      SendMessageA(edit, WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
      CHARRANGE selection{};
      SendMessageA(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
      EXPECT_EQ(selection.cpMin, selection.cpMax);
      EXPECT_TRUE(GetWindowLongA(form.wbDesc->EditHandle(), GWL_STYLE) & ES_READONLY);
      EXPECT_FALSE(GetWindowLongA(form.wbDesc->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
      SetFocus(form.btnRemove->Handle());
      return true;
    });
    driver.ThenEscape();  // Esc reaches the window while a button has the focus
    EXPECT_EQ(Show(items[0]), IDCANCEL);
    EXPECT_TRUE(revealed);
    EXPECT_FALSE(driver.ClosedByDriver);
  }
}

// Enter, double click and the Show action on the results list open the window on
// the selected row's entry; Property on a missing file shows nothing.
TEST_F(DescriptionTest, MainWindowOpensItForTheSelectedRow) {
  std::vector<TUnitInfo> items = {Item("alpha", usThreat), Item("beta", usUnknown), Item("gamma", usSecure)};
  List(items);
  const HWND list = Page().lvMalware->ListHandle();
  struct Way {
    const char* name;
    std::function<void()> open;
  };
  const Way ways[] = {
      {"enter", [list] { SendMessageA(list, WM_KEYDOWN, VK_RETURN, 0); }},
      {"double click",
       [this, list] {
         NMITEMACTIVATE click{};
         click.hdr = {list, 0, static_cast<UINT>(NM_DBLCLK)};
         click.iItem = Page().lvMalware->Selected();
         SendMessageA(Page().lvMalware->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
       }},
      {"show action", [this] { Page().actShow.Execute(); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Page().lvMalware->Select(1);
    TDescriptionDriver driver;
    std::string shown;
    driver.Then([&](TFormDescription& form) {
      shown = form.labCaption->Text();
      form.actShowProperty.Execute();
      return true;
    });
    driver.ThenEscape();
    way.open();
    EXPECT_EQ(shown, "beta");
    EXPECT_TRUE(driver.StepsDone());
    EXPECT_TRUE(driver.BoxTexts.empty());
  }
}

// The main window closed while the description window is open over it (a close
// sent from outside reaches the disabled window too): the modal window ends and
// closes, and the main window's input is back.
TEST_F(DescriptionTest, ClosingTheMainWindowEndsTheModalWindow) {
  std::vector<TUnitInfo> items = {Item("only", usThreat)};
  List(items);
  TDescriptionDriver driver;
  bool ownerDisabled = false;
  driver.Then([&](TFormDescription&) {
    ownerDisabled = !IsWindowEnabled(form_->Handle());
    PostMessageA(form_->Handle(), WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(Show(items[0]), IDCANCEL);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(form_->Closed());
  EXPECT_FALSE(DescriptionShown);
  EXPECT_EQ(FormDescription, nullptr);
  EXPECT_FALSE(driver.ClosedByDriver);
  EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
}

// A window the user opened stays the only one while the scan finishes: the
// finish handler's call returns at once.
TEST_F(DescriptionTest, OneWindowWhileTheScanFinishes) {
  const TPreparedPrefix prefix;
  Page().actStartScan.Execute();
  ASSERT_TRUE(Application().ProcessMessagesUntil([] { return MalwareCollector().Count() > 0; }, kRealScanTimeoutMs));
  const TUnitInfo first = MalwareCollector().Items(0);
  TDescriptionDriver driver;
  int windowsAtFinish = -1;
  TFormDescription* shownAtFinish = nullptr;
  TFormDescription* opened = nullptr;
  driver.Then([&](TFormDescription& form) {
    opened = &form;
    if (!Page().ScanDone) return false;  // again on the next tick
    windowsAtFinish = DescriptionWindowsOfThread();
    shownAtFinish = FormDescription;
    return true;
  });
  driver.ThenEscape();
  EXPECT_EQ(Show(first), IDCANCEL);
  ASSERT_TRUE(WaitForScanEnd());
  EXPECT_EQ(windowsAtFinish, 1);
  EXPECT_EQ(shownAtFinish, opened);
  EXPECT_EQ(sounds_, 1);  // the threat was announced, but no second window came
  EXPECT_TRUE(driver.StepsDone());
  EXPECT_FALSE(driver.ClosedByDriver);
  EXPECT_EQ(Show(Item("not listed", usThreat)), 0);
}

}  // namespace
