#pragma once
// A shell shortcut (.lnk) read through the system's shell link object: the
// program it starts and the arguments it hands over. The calling thread must
// be in a COM apartment (TComApartment).
#include <string>

struct TShortcut {
  std::string Target;     // the path it starts, as the shortcut holds it (variables expanded)
  std::string Arguments;  // empty when none
  std::string Error;      // empty when read; else why not (the system's message)
};

TShortcut ReadShortcut(const std::string& fileName);

// The command line a shortcut starts: its target, quoted, then its arguments.
std::string ShortcutCommandLine(const TShortcut& shortcut);
