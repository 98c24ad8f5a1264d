#pragma once
// Which file a path read from the registry names, and how this process opens
// it. On a 64-bit Windows the file system redirector shows a 32-bit program
// %windir%\SysWOW64 where it names %windir%\System32, and gives it the alias
// %windir%\Sysnative for the real System32; a 64-bit program sees the folders
// as they are and has no Sysnative. A path registered in the 32-bit view is
// read by 32-bit programs, one in the 64-bit (or a shared) view by 64-bit
// ones: "C:\Windows\System32\x.dll" names two different files in the two
// views, and a scanner of either bitness must open the one the view means.
//
// Only the System32 folder directly below the Windows directory is mapped,
// compared as a whole folder name without case, and never its subfolders the
// redirector leaves alone (catroot, catroot2, driverstore, drivers\etc,
// logfiles, spool). Paths are taken expanded: a path still holding %windir%
// or %SystemRoot%, a relative path or a bare name stays as written, as does
// every other folder.
#include <string>
#include <string_view>

#include "util/uRegView.h"

// What decides the mapping for a process.
struct TPathSystem {
  bool system64 = false;   // the system is a 64-bit Windows
  bool process64 = false;  // the process asking is a 64-bit one
  std::string windowsDir;  // the system's Windows directory, as "C:\Windows"; empty: nothing is mapped
};

// The file as a program that sees the folders as they are (a 64-bit program,
// or any program of a 32-bit system) names it: a 32-bit view's System32 is
// SysWOW64, its Sysnative is System32. This is the name the system gives the
// file in its own answers (a running process's image path), the same for a
// scanner of either bitness.
//
// A 64-bit view's path through Sysnative stays as written: a 64-bit program
// has no such folder and would find nothing there. A 32-bit process asking
// still reaches the real System32 through it; that registration is broken
// anyway, and no path could make the 32-bit process see the nothing the 64-bit
// program sees.
std::string NativeFileName(std::string_view path, TRegView view, const TPathSystem& system);

// The path by which the process of `system` opens the file a path read in
// `view` names: the native name for a 64-bit process or a 32-bit system; for
// a 32-bit process on a 64-bit system the real System32 through Sysnative
// (the plain System32 would be redirected to SysWOW64). A 32-bit view's
// System32 comes back as SysWOW64 spelled out, which reaches the same file
// whether or not the redirector applies to the call (a restart's pending
// deletion, a thread that turned redirection off).
std::string FileInView(std::string_view path, TRegView view, const TPathSystem& system);

// How a program of the system of the view's bitness (the one that reads
// registrations of that view, such as the 32-bit or 64-bit registration tool)
// opens paths: 64-bit for the 64-bit and shared views of a 64-bit system.
TPathSystem ViewProgramPaths(TRegView view, const TPathSystem& system);

// The path by which the process of `system` starts the system's own program
// (a file name such as "regsvr32.exe") of the view's bitness: the 64-bit
// System32's for the 64-bit and shared views of a 64-bit system, SysWOW64's
// for its 32-bit view. A path handed to that program is mapped with
// ViewProgramPaths. The bare name when the Windows directory is not known.
std::string SystemProgramInView(std::string_view program, TRegView view, const TPathSystem& system);
