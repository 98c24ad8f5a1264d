/*
 * Shows an HTML string in a child rich edit control. LoadHtml parses the page and converts it into
 * RTF plus a list of link character ranges. ShowRtf then loads that RTF with redraw turned off,
 * marks each link range and scrolls back to the top. The rich edit's EN_LINK notifications arrive
 * in WndProc, which turns a left-button release into FollowLinkAt. FollowLinkAt looks the position
 * up in links_ and hands web links to OnOpenLink, which defaults to the shell. DpiChanged zooms
 * the rich edit by the ratio of the window's DPI to the system DPI.
 */
#include "widgets/win32/uHtmlView.h"

#include <richedit.h>
#include <shellapi.h>

#include "util/win32/uWideText.h"
#include "widgets/win32/uDpi.h"

namespace {

constexpr char kBlankPage[] = "about:blank";
constexpr char kTruncatedNote[] = "\n[The rest of this page is too long to show.]";

// The newest rich edit the system has; the library stays loaded for the process's
// life, as every view of every window uses it.
const char* RichEditClass() {
  // The function-local static is initialised once, on the first call, so the libraries are loaded
  // at most once; the fallback goes from the newer library to the older one, then to a plain edit.
  static const char* const name = [] {
    if (LoadLibraryA("msftedit.dll")) return "RICHEDIT50W";
    if (LoadLibraryA("riched20.dll")) return "RichEdit20A";
    return "EDIT";  // plain text at worst: the page's words still show
  }();
  return name;
}

void ShellOpen(const std::string& address) {
  ShellExecuteW(nullptr, L"open", Utf8ToWide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

THtmlView::THtmlView(TControl* parent) : OnOpenLink(ShellOpen) {
  CreateHandle(parent, nullptr, WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CLIENTEDGE, {});
  SetColor(RGB(0xFF, 0xFF, 0xFF));
  // The edit starts with zero size; each WM_SIZE of this control stretches it to fill the client
  // area.
  edit_ = CreateWindowExA(0, RichEditClass(), "",
                          WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                              ES_NOHIDESEL,
                          0, 0, 0, 0, Handle(), nullptr, GetModuleHandleA(nullptr), nullptr);
  // Addresses in the text are links only where the page makes them links.
  SendMessageA(edit_, EM_AUTOURLDETECT, FALSE, 0);
  // Only link events are requested, so EN_LINK reaches this control as WM_NOTIFY.
  SendMessageA(edit_, EM_SETEVENTMASK, 0, ENM_LINK);
  SendMessageA(edit_, EM_SETBKGNDCOLOR, 0, RGB(0xFF, 0xFF, 0xFF));
  DpiChanged();
}

void THtmlView::DpiChanged() {
  TControl::DpiChanged();
  const int system = SystemDpi();
  const int dpi = Dpi();
  // 0/0 turns the zoom off.
  SendMessageW(edit_, EM_SETZOOM, dpi == system ? 0 : dpi, dpi == system ? 0 : system);
}

LRESULT THtmlView::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      // In WM_SIZE, the low and high words of lParam are the new client width and height.
      MoveWindow(edit_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // EN_LINK also arrives for mouse moves and other buttons; only a left-button release follows
      // the link, but every EN_LINK from the edit is answered here.
      if (header->hwndFrom == edit_ && header->code == EN_LINK) {
        const auto* link = reinterpret_cast<const ENLINK*>(lParam);
        if (link->msg == WM_LBUTTONUP) FollowLinkAt(link->chrg.cpMin);
        return 0;
      }
      break;
    }
  }
  return TControl::WndProc(message, wParam, lParam);
}

void THtmlView::Navigate(const std::string& url) {
  url_ = url;
  html_.clear();
  // Whatever the address, only the URL is kept, and an empty document is shown.
  ShowRtf(HtmlToRtf(THtmlDocument{}));
}

void THtmlView::LoadHtml(const std::string& html) {
  url_ = kBlankPage;
  html_ = html;
  THtmlDocument document = ParseHtml(html_);
  // When the parser cut the page short, a note run is appended at the end of what is shown.
  if (document.Truncated) document.Runs.push_back({kTruncatedNote, {}});
  ShowRtf(HtmlToRtf(document));
}

void THtmlView::ShowRtf(const THtmlRtf& rtf) {
  links_ = rtf.Links;
  // Redraw stays off while the text is replaced and each link is selected in turn, and is only
  // turned on again after the caret returns to the start.
  SendMessageA(edit_, WM_SETREDRAW, FALSE, 0);
  SETTEXTEX set{ST_DEFAULT, CP_ACP};
  SendMessageA(edit_, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&set), reinterpret_cast<LPARAM>(rtf.Rtf.c_str()));
  // Marked by hand: some rich edit versions drop RTF hyperlink fields.
  for (const THtmlLinkRange& link : links_) {
    // Ranges are half-open, running from First up to but not including Last, which matches the
    // CHARRANGE cpMin and cpMax pair.
    CHARRANGE range{link.First, link.Last};
    SendMessageA(edit_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_LINK;
    format.dwEffects = CFE_LINK;
    SendMessageW(edit_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  }
  // Without this step the last link's selection would stay in place and the view could stay
  // scrolled down.
  SendMessageA(edit_, EM_SETSEL, 0, 0);
  SendMessageA(edit_, WM_VSCROLL, SB_TOP, 0);
  SendMessageA(edit_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(edit_, nullptr, TRUE);
}

void THtmlView::FollowLinkAt(long position) {
  for (const THtmlLinkRange& link : links_) {
    // With half-open ranges, a position equal to Last lies outside the link. The first range that
    // contains the position ends the search, and a link that is not a web address is ignored.
    if (position >= link.First && position < link.Last) {
      if (IsWebLink(link.Href) && OnOpenLink) OnOpenLink(link.Href);
      return;
    }
  }
}

void LoadHtmlIntoBrowser(THtmlView& view, const std::string& html) { view.LoadHtml(html); }
