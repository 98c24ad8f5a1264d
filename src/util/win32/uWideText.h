#pragma once
// The one place where the program's UTF-8 texts meet the system's encodings:
// UTF-16 for every wide (W) call, and the ANSI code page for the stored formats
// that hold single-byte text (database records, logs).
#include <string>
#include <string_view>

// UTF-16 to UTF-8 and back, exactly: an unpaired surrogate (possible in
// registry and file names, and a way to hide from a program that mangles it)
// is written as the three bytes of its number and read back from them, so a
// name read from the system opens the same object again. Other bytes that are
// not UTF-8 become U+FFFD.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// Text in the system's ANSI code page to UTF-8.
std::string AnsiToUtf8(std::string_view text);

// UTF-8 to the ANSI code page. `lossless` tells whether every character had a
// place in the code page; characters without one are written as '?'.
std::string Utf8ToAnsi(std::string_view text, bool* lossless = nullptr);

// Whether the ANSI code page holds every character of the text.
bool FitsAnsiCodePage(std::string_view text);

// Makes the stored single-byte formats (database records, scan logs) read and
// write the ANSI code page of this machine (see util/uStoredText.h).
void UseAnsiStoredText();
