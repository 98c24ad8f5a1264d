// The HTML view over the system's rich edit control, under Wine: what it shows,
// which runs are links, and which links a click opens.
#include "widgets/win32/uHtmlView.h"

#include <gtest/gtest.h>
#include <richedit.h>

#include <memory>
#include <string>
#include <vector>

#include "describe/uCommentsHtml.h"
#include "util/win32/uWideText.h"
#include "widgets/uHtmlParse.h"
#include "widgets/win32/uApplication.h"
#include "widgets/win32/uForm.h"

namespace {

// Each test gets a shown 400×300 form holding one view. Links the view opens are collected in
// opened_ instead of going anywhere.
class HtmlViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    // ProcessMessages after Show lets the windows finish creating before any test sends them
    // messages.
    Application().Initialize();
    form_ = std::make_unique<TForm>("html view", 400, 300);
    view_ = std::make_unique<THtmlView>(form_.get());
    view_->SetBounds(0, 0, 400, 300);
    view_->OnOpenLink = [this](const std::string& url) { opened_.push_back(url); };
    form_->Show();
    Application().ProcessMessages();
  }
  void TearDown() override {
    // The view is released before the form it was created on.
    view_.reset();
    form_.reset();
  }

  // The text the control holds, with its paragraph marks as '\n'.
  std::string Shown() {
    GETTEXTLENGTHEX length{GTL_DEFAULT, CP_ACP};
    // The length is asked for in the ANSI code page, so it counts the same characters that
    // EM_GETTEXTEX copies below.
    const auto size = SendMessageA(view_->EditHandle(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
    // The two extra chars leave room for the terminator that EM_GETTEXTEX writes; the copied count
    // returned excludes it and trims the string.
    std::string text(static_cast<std::size_t>(size) + 2, '\0');
    GETTEXTEX get{static_cast<DWORD>(text.size()), GT_DEFAULT, CP_ACP, nullptr, nullptr};
    const auto copied = SendMessageA(view_->EditHandle(), EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    // The rich edit control marks paragraphs with a lone '\r'. Each character therefore keeps its
    // control position, and a find() index can be passed straight to FormatAt.
    for (char& c : text)
      if (c == '\r') c = '\n';
    return text;
  }

  // The same as UTF-8, read through the control's Unicode form.
  std::string ShownUtf8() {
    // Code page 1200 asks for UTF-16, so the length counts UTF-16 units, and a surrogate pair
    // counts as two.
    GETTEXTLENGTHEX length{GTL_DEFAULT, 1200};
    const auto size = SendMessageW(view_->EditHandle(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
    std::wstring text(static_cast<std::size_t>(size) + 2, L'\0');
    // GETTEXTEX takes its buffer size in bytes, not in characters, hence the multiplication.
    GETTEXTEX get{static_cast<DWORD>(text.size() * sizeof(wchar_t)), GT_DEFAULT, 1200, nullptr, nullptr};
    const auto copied = SendMessageW(view_->EditHandle(), EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    for (wchar_t& c : text)
      if (c == L'\r') c = L'\n';
    return WideToUtf8(text);
  }

  CHARFORMAT2W FormatAt(long position) {
    CHARRANGE range{position, position + 1};
    // Selecting the one character at position makes the next query report the format of exactly
    // that character. As a side effect, this moves the control's selection.
    SendMessageA(view_->EditHandle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMAT2W format{};
    // The control reads cbSize to tell which format structure it was given, so it must be set
    // before the call.
    format.cbSize = sizeof format;
    SendMessageW(view_->EditHandle(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    return format;
  }

  std::unique_ptr<TForm> form_;
  std::unique_ptr<THtmlView> view_;
  std::vector<std::string> opened_;
};

// MakeCommentsHtml wraps the text under an "About evil.exe:" heading. The page must keep its bold
// run and the URL inside the text, and gain a second link that the page adds itself.
TEST_F(HtmlViewTest, ShowsTheCommentsPageWithHeadingBoldAndLinks) {
  const std::string page =
      MakeCommentsHtml("Drops <b>files</b> see http://example.org/info now", "evil.exe");
  LoadHtmlIntoBrowser(*view_, page);
  EXPECT_EQ(view_->Html(), page);
  const std::string shown = Shown();
  // rfind(x, 0) == 0 checks that the control's text starts with the parser's plain text; the
  // control may add paragraph marks after it.
  EXPECT_EQ(shown.rfind(PlainText(ParseHtml(page)), 0), 0u) << shown;

  const long heading = static_cast<long>(shown.find("About evil.exe:"));
  const CHARFORMAT2W headingFormat = FormatAt(heading);
  EXPECT_TRUE(headingFormat.dwEffects & CFE_BOLD);
  EXPECT_EQ(headingFormat.crTextColor, RGB(0x08, 0x5D, 0xBC));
  // The heading must be drawn larger than the body text, taken from the run at "Drops".
  EXPECT_GT(headingFormat.yHeight, FormatAt(static_cast<long>(shown.find("Drops"))).yHeight);
  EXPECT_TRUE(FormatAt(static_cast<long>(shown.find("files"))).dwEffects & CFE_BOLD);
  EXPECT_FALSE(FormatAt(static_cast<long>(shown.find("Drops"))).dwEffects & CFE_BOLD);

  // Both links are marked as links in the control, and nothing else is.
  ASSERT_EQ(view_->Links().size(), 2u);
  // A link range runs from First up to but not including Last, so the character at Last - 1 is the
  // link's last one and the character at Last lies outside it.
  for (const THtmlLinkRange& link : view_->Links()) {
    EXPECT_TRUE(FormatAt(link.First).dwEffects & CFE_LINK) << link.Href;
    EXPECT_TRUE(FormatAt(link.Last - 1).dwEffects & CFE_LINK) << link.Href;
  }
  // The page's own link comes first and its visible text begins with "link"; the URL from the
  // comment is the second range.
  EXPECT_EQ(shown.substr(static_cast<std::size_t>(view_->Links()[0].First), 4), "link");
  EXPECT_FALSE(FormatAt(static_cast<long>(shown.find("Drops"))).dwEffects & CFE_LINK);
  EXPECT_FALSE(FormatAt(view_->Links()[0].Last).dwEffects & CFE_LINK);
}

// Names of items are UTF-8 and show as themselves whatever the code page; a
// link after them is still marked where it is.
TEST_F(HtmlViewTest, ShowsLettersOutsideTheCodePageAndKeepsLinksInPlace) {
  const std::string name = "Caf\xC3\xA9 \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xE4\xB8\xAD \xF0\x9F\x98\x80";
  LoadHtmlIntoBrowser(*view_, "<b>" + name + "</b> <a href=\"http://x.example/\">link</a>");
  const std::string shown = ShownUtf8();
  EXPECT_EQ(shown.rfind(name + " link", 0), 0u) << shown;
  ASSERT_EQ(view_->Links().size(), 1u);
  // 4 + 1 + 4 + 1 + 1 + 1 + 2 (the emoji is a surrogate pair) + 1 blank.
  EXPECT_EQ(view_->Links()[0].First, 15);
  EXPECT_TRUE(FormatAt(view_->Links()[0].First).dwEffects & CFE_LINK);
  EXPECT_FALSE(FormatAt(view_->Links()[0].First - 1).dwEffects & CFE_LINK);
}

// Five hrefs cover a plain http link, a script scheme, an upper-case https scheme, a file path and
// a URL with leading blanks, with "plain" as text that is no link at all. Only the first and third
// may reach OnOpenLink.
TEST_F(HtmlViewTest, ClicksOpenOnlyWebLinks) {
  LoadHtmlIntoBrowser(*view_,
                      "<a href=\"http://a.org\">one</a> <a href=\"javascript:alert(1)\">two</a> "
                      "<a href=\"HTTPS://b.org\">three</a> <a href=\"file:///c:/windows/x.exe\">four</a> "
                      "<a href=\"  http://c.org\">five</a> plain");
  const std::string shown = Shown();
  for (const char* word : {"one", "two", "three", "four", "five", "plain"})
    view_->FollowLinkAt(static_cast<long>(shown.find(word)));
  EXPECT_EQ(opened_, (std::vector<std::string>{"http://a.org", "HTTPS://b.org"}));

  // The control's own link notification for a click reaches the same place.
  opened_.clear();
  // The notification is built by hand the way the rich edit control would send it to its parent,
  // naming the edit window as its source.
  ENLINK link{};
  link.nmhdr.hwndFrom = view_->EditHandle();
  link.nmhdr.code = EN_LINK;
  link.msg = WM_LBUTTONUP;
  link.chrg = {static_cast<LONG>(shown.find("three")), static_cast<LONG>(shown.find("three")) + 5};
  // Only a button-up message counts as a click; the same range with a mouse move is sent next and
  // must open nothing.
  SendMessageA(view_->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&link));
  link.msg = WM_MOUSEMOVE;  // hovering opens nothing
  SendMessageA(view_->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&link));
  EXPECT_EQ(opened_, std::vector<std::string>{"HTTPS://b.org"});
}

// Script and style contents, an img element and event attributes must leave no trace. Escaped tags
// must show as literal text, and RTF control words inside the text must stay plain characters
// rather than formatting.
TEST_F(HtmlViewTest, HostileMarkupShowsAsTextAndNothingRuns) {
  LoadHtmlIntoBrowser(*view_,
                      "<script>document.title='x'</script><img src=x onerror=alert(1)>"
                      "&lt;script&gt;alert(1)&lt;/script&gt;<style>body{color:red}</style>"
                      "<b onclick=\"alert(2)\">bold</b>{\\rtf1 \\b injected}");
  // Trailing paragraph marks the control adds are cut off before comparing, so only the visible
  // text is checked.
  EXPECT_EQ(Shown().substr(0, Shown().find_last_not_of('\n') + 1),
            "<script>alert(1)</script>bold{\\rtf1 \\b injected}");
  EXPECT_TRUE(view_->Links().empty());

  // Navigating to about:blank empties the view. Html() is then empty and the control holds nothing
  // but paragraph marks, if any.
  view_->Navigate("about:blank");
  EXPECT_EQ(view_->Url(), "about:blank");
  EXPECT_TRUE(view_->Html().empty());
  EXPECT_EQ(Shown().find_first_not_of('\n'), std::string::npos);
}

}  // namespace
