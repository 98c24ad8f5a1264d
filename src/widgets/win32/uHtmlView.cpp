#include "widgets/win32/uHtmlView.h"

THtmlView::THtmlView(TControl* parent) {
  CreateHandle(parent, nullptr, WS_VISIBLE, WS_EX_CLIENTEDGE, {});
  SetColor(RGB(0xFF, 0xFF, 0xFF));
}

void THtmlView::Navigate(const std::string& url) {
  url_ = url;
  html_.clear();
  Invalidate();
}

void THtmlView::LoadHtml(const std::string& html) {
  url_ = "about:blank";
  html_ = html;
  Invalidate();
}
