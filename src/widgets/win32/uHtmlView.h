#pragma once
// A control that shows an HTML string. Until the renderer lands it keeps the
// document and paints a blank page, which is what "about:blank" shows anyway.
#include <string>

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

private:
  std::string html_;
  std::string url_;
};
