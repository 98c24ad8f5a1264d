#pragma once
// The one place where the program's UTF-8 texts meet the system's encodings:
// UTF-16 for every wide (W) call, and the ANSI code page for the stored formats
// that hold single-byte text (database records, logs).
#include <string>
#include <string_view>

// UTF-8 to UTF-16. Bytes that are not valid UTF-8 become U+FFFD, so a name
// read back never silently turns into a different existing name.
std::wstring Utf8ToWide(std::string_view text);
// UTF-16 to UTF-8. An unpaired surrogate (possible in registry and file names)
// becomes U+FFFD.
std::string WideToUtf8(std::wstring_view text);

// Text in the system's ANSI code page to UTF-8.
std::string AnsiToUtf8(std::string_view text);

// UTF-8 to the ANSI code page. `lossless` tells whether every character had a
// place in the code page; characters without one are written as '?'.
std::string Utf8ToAnsi(std::string_view text, bool* lossless = nullptr);

// Whether the ANSI code page holds every character of the text.
bool FitsAnsiCodePage(std::string_view text);
