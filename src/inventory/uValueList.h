#pragma once
// Values that hold a list of programs or libraries (Winlogon's Shell and
// Userinit, AppInit_DLLs): how Windows cuts them into entries, and how one
// entry is taken out while every other byte of the value stays.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One entry of a list value: where it stands in the text and what it says
// (blanks around it trimmed).
struct TListEntry {
  std::size_t Begin = 0;
  std::size_t End = 0;
  std::string Text;
};

// The entries of a list value, in order: separated by any character of
// `separators`, trimmed, empty ones left out; a part in double quotes is
// never cut. The text is taken up to its first zero byte.
std::vector<TListEntry> SplitValueList(std::string_view text, std::string_view separators);

// What taking an entry out of a list value leaves.
struct TListEdit {
  bool Found = false;        // the entry was in the list; nothing else is set otherwise
  bool DeleteValue = false;  // nothing is left and the value goes
  std::string Text;          // else the value's new text
};

// Takes the first entry equal to `entry` (trimmed, letters compared without
// regard to case) out of `text`, with the separators between it and its
// neighbour; every other byte stays. When the entries left are none, or
// exactly those of `defaultText` (a non-empty default), the value becomes
// `defaultText`, written as Windows has it; with no default, an emptied
// value is deleted when `deleteWhenEmpty`, else left as the empty text.
TListEdit RemoveListEntry(std::string_view text, std::string_view entry, std::string_view separators,
                          std::string_view defaultText, bool deleteWhenEmpty);
