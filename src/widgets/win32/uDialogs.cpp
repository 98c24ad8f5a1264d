/*
 * Shows the Yes/No confirmation box, owned by the given window or else by the application's
 * current dialog owner.
 */
#include "widgets/win32/uDialogs.h"

#include <windows.h>

#include "util/win32/uWideText.h"

#include "widgets/win32/uApplication.h"

namespace {
// MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2: a hasty Enter answers No.
constexpr UINT kConfirmFlags = 0x144;
static_assert(kConfirmFlags == (MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2));
}  // namespace

int ConfirmBox(const std::string& text, HWND owner) {
  if (!owner) owner = Application().DialogOwner();
  return MessageBoxW(owner, Utf8ToWide(text).c_str(), L"Confirmation", kConfirmFlags);
}
