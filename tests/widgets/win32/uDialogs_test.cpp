/*
 * Tests the confirmation box. A helper thread finds the dialog titled "Confirmation", reads its
 * static texts and posts Enter to it while ConfirmBox blocks the main thread. The test then
 * expects the answer to be No, and the last non-empty static text to be the question.
 */
#include "widgets/win32/uDialogs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Waits for the box and presses a key on it, as a user would.
void PressKeyOnBox(DWORD key, std::atomic<bool>& pressed, std::string& question) {
  // The helper tries up to 500 times, 20 ms apart, which is about ten seconds, because the box
  // exists only once ConfirmBox has created it on the main thread.
  for (int i = 0; i < 500 && !pressed; ++i) {
    if (HWND box = FindWindowA("#32770", "Confirmation")) {
      HWND text = FindWindowExA(box, nullptr, "Static", nullptr);
      while (text) {
        char buffer[256] = {};
        GetWindowTextA(text, buffer, sizeof buffer);
        if (buffer[0]) question = buffer;
        text = FindWindowExA(box, text, "Static", nullptr);
      }
      PostMessageA(box, WM_KEYDOWN, key, 0);
      pressed = true;
      return;
    }
    Sleep(20);
  }
}

}  // namespace

TEST(ConfirmBox, EnterAnswersNoAndTheBoxShowsTheQuestion) {
  std::atomic<bool> pressed{false};
  std::string question;
  std::thread user(PressKeyOnBox, VK_RETURN, std::ref(pressed), std::ref(question));
  const int answer = ConfirmBox("Delete this item?");
  user.join();
  ASSERT_TRUE(pressed);
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(question, "Delete this item?");
}
