#pragma once
// A control that shows an HTML string: our own parser turns the page into styled
// runs, the system's rich edit control shows them (scrolling, selection, copying,
// word wrap). Nothing in a page runs; a click on a link opens only http and https
// addresses, in the user's browser.
#include <functional>
#include <string>
#include <vector>

#include "widgets/uHtmlRtf.h"
#include "widgets/win32/uControl.h"

class THtmlView : public TControl {
public:
  explicit THtmlView(TControl* parent);

  // "about:blank" shows the empty document; other addresses are not loaded.
  void Navigate(const std::string& url);
  // Shows the document, replacing what the view showed.
  void LoadHtml(const std::string& html);
  const std::string& Html() const noexcept { return html_; }
  const std::string& Url() const noexcept { return url_; }

  // The rich edit control inside, for reading what is shown.
  HWND EditHandle() const noexcept { return edit_; }
  // The links of the page shown, by character position in the control.
  const std::vector<THtmlLinkRange>& Links() const noexcept { return links_; }
  // A click on character position: the link there is opened when it is a web address.
  void FollowLinkAt(long position);
  // Opens a web address; the default hands it to the shell, tests replace it.
  std::function<void(const std::string&)> OnOpenLink;

  // The rich edit lays its text out at the system's DPI; a window on a
  // monitor of another scale zooms it to its own.
  void DpiChanged() override;

protected:
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void ShowRtf(const THtmlRtf& rtf);

  HWND edit_ = nullptr;  // a child: destroyed with this control's window
  std::string html_;
  std::string url_;
  std::vector<THtmlLinkRange> links_;
};

// Shows html in view, replacing what it showed.
void LoadHtmlIntoBrowser(THtmlView& view, const std::string& html);
