#pragma once
// The one place where the program's in-memory text meets the system's wide
// (UTF-16) calls that have no single-byte form: file paths for the trust and
// cryptography services and the shell's extended execute, names read back from
// certificates.
#include <string>

// The program's text (the system's ANSI code page) as UTF-16; empty for text the
// code page cannot convert.
std::wstring ToWide(const std::string& text);
// UTF-16 as the program's text; characters the code page lacks become its default character.
std::string FromWide(const std::wstring& text);
