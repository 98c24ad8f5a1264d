#pragma once
// The file a command line read from an autostart place really starts. The
// system starts such a line the way CreateProcess does: an unquoted path with
// blanks is tried prefix by prefix, a bare name is looked for in the search
// path. A line that starts a host program (rundll32, regsvr32, cmd, the
// PowerShell and script hosts, mshta) really runs the library, command or
// script it is given, so that argument is the file the scan judges.
//
// Portable: everything the resolver needs to know about the inspected system
// is asked through TCommandEnvironment, so the same rules serve the live
// system, another user's or view's paths, and the tests' made-up systems.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the resolver may ask of the inspected system.
struct TCommandEnvironment {
  // Whether a file of that full path exists (the path as written after expansion). Null: nothing exists.
  std::function<bool(const std::string& path)> FileExists;
  // The value of an environment variable (name without percent signs, any case); nothing when not set. Null: none set.
  std::function<std::optional<std::string>(std::string_view name)> Variable;
  // The folders a bare file name is looked for in, in order (the system's search path: system folder, Windows
  // folder, ...), no trailing backslash.
  std::vector<std::string> SearchPath;
};

struct TCommandFile {
  // The file the command starts, expanded; the found full path when it was found through the search path or by
  // trying prefixes; empty when the line names none.
  std::string File;
  // The host program when File is its argument (rundll32.exe, regsvr32.exe, cmd.exe, powershell.exe, pwsh.exe,
  // wscript.exe, cscript.exe, mshta.exe), as resolved; empty otherwise.
  std::string Host;
  bool Exists = false;  // FileExists said yes for File
};

// An unquoted line of blanks makes one prefix per blank: a hostile value of a
// megabyte of them must not cost a million existence checks. Real paths have a
// handful of blanks; 64 prefixes reach far beyond any of them.
inline constexpr std::size_t kMaxCommandPrefixes = 64;
// CreateProcess takes no command line longer than this, so no longer candidate
// can name a file the system starts; the check also keeps the existence
// callback from ever seeing a huge name.
inline constexpr std::size_t kMaxCommandCandidateLength = 32767;
// How many host programs deep a line is unwrapped ("cmd /c cmd /c ..."); deeper
// nesting leaves the innermost host as the file. Each level is one more pass of
// prefix tries, so this also bounds the work per line.
inline constexpr int kMaxCommandHostDepth = 4;

// The system refuses to expand past 32K characters. Values stop being put in
// once they have added this much, so a line of many references to a long
// variable cannot grow without bound; later references stay as written.
inline constexpr std::size_t kMaxCommandExpansionGrowth = 64 * 1024;

// Expands %NAME% references through env.Variable (an unknown or unterminated one stays as written; "%%" stays).
// Past kMaxCommandExpansionGrowth added bytes, references stay as written.
std::string ExpandCommandVariables(std::string_view text, const TCommandEnvironment& env);

// The file the line starts: cut at its first zero byte, trimmed, expanded, then
// resolved as CreateProcess finds a program and unwrapped through host programs.
// Makes at most (kMaxCommandHostDepth + 1) * (kMaxCommandPrefixes + 1) *
// (2 + 2 * env.SearchPath.size()) existence checks (per level: the prefixes,
// and cmd's test of a quoted command), none for a name longer than
// kMaxCommandCandidateLength.
TCommandFile ResolveCommandFile(std::string_view commandLine, const TCommandEnvironment& env);
