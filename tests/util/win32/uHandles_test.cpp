// The owners of windows, menus, DCs and system-allocated buffers release
// what they hold, exactly once, and hand it over on move or release.
#include "util/win32/uHandles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

TEST(Handles, OwnersOfWindowsMenusDCsAndLocalBuffersRelease) {
  struct Case {
    const char* kind;
    // Makes an owner, returns a test of whether its object still exists.
    std::function<std::function<bool()>()> run;
  };
  const Case cases[] = {
      {"window",
       [] {
         TWindowHandle window(CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr));
         EXPECT_TRUE(window);
         HWND raw = window.get();
         window.reset();
         return std::function<bool()>([raw] { return IsWindow(raw) != FALSE; });
       }},
      {"menu",
       [] {
         HMENU raw = nullptr;
         {
           TMenuHandle menu(CreatePopupMenu());
           EXPECT_TRUE(menu);
           raw = menu.get();
           TMenuHandle moved(std::move(menu));
           EXPECT_FALSE(menu);
           EXPECT_TRUE(IsMenu(moved.get()));
         }
         return std::function<bool()>([raw] { return IsMenu(raw) != FALSE; });
       }},
      {"local buffer",
       [] {
         // A movable block: its handle is checked by the system, so a freed one
         // reports LMEM_INVALID_HANDLE (a fixed block is only a pointer).
         HLOCAL raw = LocalAlloc(LMEM_MOVEABLE, 16);
         { TLocalMemory buffer(raw); }
         return std::function<bool()>([raw] { return LocalFlags(raw) != LMEM_INVALID_HANDLE; });
       }},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.run()()) << c.kind << " still exists";
}

TEST(Handles, WindowAndPaintDCsGoBackToTheirWindow) {
  TWindowHandle window(CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr,
                                       nullptr, nullptr));
  ASSERT_TRUE(window);
  {
    TWindowDC dc = GetWindowDCOwner(window.get());
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc.get().window, window.get());
    EXPECT_NE(GetDeviceCaps(dc.get().dc, BITSPIXEL), 0);
  }
  TWindowDC none;
  EXPECT_FALSE(none);
  InvalidateRect(window.get(), nullptr, TRUE);
  PAINTSTRUCT paint;
  {
    TPaintDC painting = BeginPaintOwner(window.get(), paint);
    EXPECT_TRUE(painting);
  }
  // EndPaint validated the window: nothing is left to paint.
  RECT update{};
  EXPECT_FALSE(GetUpdateRect(window.get(), &update, FALSE));
}
