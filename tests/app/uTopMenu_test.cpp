/*
 * Checks TopMenuHitAt at both edges of each of five page zones, the one-pixel gaps between them, x
 * of zero or below, and the web site zone from 465 on.
 */
#include "app/uTopMenu.h"

#include <gtest/gtest.h>

TEST(TopMenuHitAt, EveryZoneBoundary) {
  using K = TTopMenuHit::TKind;
  struct Case { int x; K kind; int page; };
  // Example: page 0 spans 1 to 90, x=91 hits nothing, and page 1 starts at 92.
  const Case cases[] = {
      {-5, K::None, -1}, {0, K::None, -1},
      {1, K::Page, 0},   {90, K::Page, 0},   {91, K::None, -1},
      {92, K::Page, 1},  {185, K::Page, 1},  {186, K::None, -1},
      {187, K::Page, 2}, {281, K::Page, 2},  {282, K::None, -1},
      {283, K::Page, 3}, {375, K::Page, 3},  {376, K::None, -1},
      {377, K::Page, 4}, {463, K::Page, 4},  {464, K::None, -1},
      {465, K::WebSite, -1}, {649, K::WebSite, -1}, {5000, K::WebSite, -1},
  };
  for (const Case& c : cases) {
    TTopMenuHit hit = TopMenuHitAt(c.x);
    EXPECT_EQ(hit.Kind, c.kind) << "x=" << c.x;
    EXPECT_EQ(hit.Page, c.page) << "x=" << c.x;
  }
}
