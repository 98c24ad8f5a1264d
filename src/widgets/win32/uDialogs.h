#pragma once
#include <windows.h>

#include <string>

// Asks a Yes/No question in a modal box captioned "Confirmation", with No as the
// default button. Returns the button pressed as the system's code: IDYES (6) or
// IDNO (7); callers treat 6 as consent. The box is owned by owner, or, when that
// is null, by the window the user works in (TApplication::DialogOwner): a box
// owned by a window that a modal window disabled would enable it again when it
// closes.
int ConfirmBox(const std::string& text, HWND owner = nullptr);
