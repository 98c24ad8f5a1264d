#pragma once
// Path and command-line text routines the scan uses on registry data.
#include <functional>
#include <string>
#include <string_view>

// Tells whether a byte starts a double-byte character in the system's code page.
using TLeadBytePredicate = std::function<bool(unsigned char)>;

// The part after the last backslash or colon; the whole text when it has neither.
// The second byte of a double-byte character never counts as a delimiter.
std::string ExtractFileNamePart(std::string_view text, const TLeadBytePredicate& isLeadByte = nullptr);

// The directory part: everything up to and including the last backslash or colon.
std::string ExtractDirPart(std::string_view text, const TLeadBytePredicate& isLeadByte = nullptr);

// The text without leading and trailing characters of code 32 or less.
std::string TrimText(std::string_view text);

// The n-th (0-based) parameter of a command line: blanks and control characters
// separate parameters, a double quote switches quoting on and off and is not
// part of the parameter, and leading pairs of empty quotes are skipped. Empty
// when the line has fewer parameters. A zero byte ends the line.
std::string CommandLineParam(std::string_view text, int n);

// Replaces every occurrence of from by to, left to right, without rescanning
// replaced text; case-sensitive.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
