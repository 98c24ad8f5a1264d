// Which registry views a reader walks and how each is named: the part of the
// view handling that does not depend on the bitness of the build running it.
#include "util/uRegView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(RegViews, ASixtyFourBitSystemIsReadInBothViewsAndASharedKeyOnce) {
  using V = TRegView;
  EXPECT_EQ(RegViewsToRead(true), (std::vector<V>{V::Bits64, V::Bits32}));
  EXPECT_EQ(RegViewsToRead(false), (std::vector<V>{V::Default}));
  struct Case {
    std::vector<V> opened;
    bool shared;
    std::vector<V> read;
  };
  const Case cases[] = {
      {{V::Bits64, V::Bits32}, false, {V::Bits64, V::Bits32}},  // two keys: two sets of items
      {{V::Bits64, V::Bits32}, true, {V::Default}},             // one key both views share: once
      {{V::Bits32}, false, {V::Bits32}},                        // only the 32-bit view has it
      {{V::Bits64}, true, {V::Bits64}},                         // nothing to share with
      {{V::Default}, false, {V::Default}},                      // a 32-bit system
      {{}, false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ViewsOfPlace(c.opened, c.shared), c.read);
}

TEST(RegViews, NamesAndSuffixes) {
  for (const TRegView view : {TRegView::Default, TRegView::Bits64, TRegView::Bits32}) {
    EXPECT_EQ(RegViewOfName(RegViewName(view)), view);
  }
  EXPECT_EQ(RegViewName(TRegView::Bits32), "32-bit");
  EXPECT_EQ(RegViewName(TRegView::Bits64), "64-bit");
  EXPECT_EQ(RegViewName(TRegView::Default), "");
  for (const char* other : {"32", "32-BIT", "64-bit ", "x"}) EXPECT_FALSE(RegViewOfName(other)) << other;
  // Only the view that is not the system's own is marked where items are shown.
  EXPECT_EQ(RegViewSuffix(TRegView::Bits32), " (32-bit)");
  EXPECT_EQ(RegViewSuffix(TRegView::Bits64), "");
  EXPECT_EQ(RegViewSuffix(TRegView::Default), "");
}
