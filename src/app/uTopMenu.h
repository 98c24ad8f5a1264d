#pragma once
// What a press on the banner at a given X does. The banner is 650 pixels wide:
// five icons select the pages under them, the right end opens the web site,
// and the one-pixel gaps between zones do nothing.
struct TTopMenuHit {
  enum class TKind { None, Page, WebSite };
  TKind Kind = TKind::None;
  int Page = -1;  // for TKind::Page
};

TTopMenuHit TopMenuHitAt(int x);
