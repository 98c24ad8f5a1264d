#pragma once
#include <string>

// Asks a Yes/No question in a modal box owned by the application, captioned
// "Confirmation", with No as the default button. Returns the button pressed as
// the system's code: IDYES (6) or IDNO (7); callers treat 6 as consent.
int ConfirmBox(const std::string& text);
