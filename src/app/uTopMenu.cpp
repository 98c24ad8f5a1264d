#include "app/uTopMenu.h"

namespace {

struct TZone {
  int first, last, page;
};
// Inclusive pixel ranges of the five icons; 465 and beyond is the web site.
constexpr TZone kPageZones[] = {{1, 90, 0}, {92, 185, 1}, {187, 281, 2}, {283, 375, 3}, {377, 463, 4}};
constexpr int kWebSiteFrom = 465;

}  // namespace

TTopMenuHit TopMenuHitAt(int x) {
  TTopMenuHit hit;
  if (x >= kWebSiteFrom) {
    hit.Kind = TTopMenuHit::TKind::WebSite;
    return hit;
  }
  for (const TZone& zone : kPageZones) {
    if (x >= zone.first && x <= zone.last) {
      hit.Kind = TTopMenuHit::TKind::Page;
      hit.Page = zone.page;
    }
  }
  return hit;
}
