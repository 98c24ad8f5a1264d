#pragma once
// A scheduled task's file as the Task Scheduler keeps it under
// %windir%\System32\Tasks: an XML document, UTF-16 LE with a byte-order mark as
// Windows writes it (UTF-8 with or without one, and UTF-16 BE with one, are read
// too). Only what a scan shows is taken: the registration texts, whether the task
// is on or hidden, its triggers' kinds and its actions. Any program that can write
// the folder can write these files, so the reader is strict and bounded: no DTD,
// no external anything, every size below a cap, time linear in the bytes.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

// Windows' own task files are a few KB; a file past this is not read at all (an
// error), so a planted giant cannot make the scan slow or large.
inline constexpr std::size_t kMaxTaskFileBytes = 1u << 20;
// Windows' own task files nest six elements deep at most (a calendar trigger's
// days); deeper nesting only serves to exhaust a reader.
inline constexpr std::size_t kMaxTaskXmlDepth = 32;
// A task with dozens of triggers and actions stays under a thousand elements;
// the cap bounds the work and memory a file of tiny empty elements can cause.
inline constexpr std::size_t kMaxTaskXmlElements = 16384;

// An action that starts a program: the texts as written, environment variables
// not expanded.
struct TTaskExec {
  std::string Command, Arguments, WorkingDirectory;
};

// An action that starts a COM class: its CLSID as written ("{...}") and the data
// handed to it.
struct TTaskComHandler {
  std::string ClassId, Data;
};

struct TTaskAction {
  bool IsExec = true;  // false: a ComHandler
  TTaskExec Exec;
  TTaskComHandler Com;
};

// Every text is UTF-8, entity references decoded, blanks around it trimmed.
struct TTaskFile {
  std::string Uri, Author, Description;  // RegistrationInfo
  bool Enabled = true;                   // Settings/Enabled ("false" turns it off)
  bool Hidden = false;                   // Settings/Hidden
  std::vector<std::string> Triggers;     // the local name of each element under Triggers, in order
  std::vector<TTaskAction> Actions;      // each Exec and ComHandler under Actions, in order
  // Empty when the file was read whole; otherwise why not (what was read before
  // the fault is kept above).
  std::string Error;
};

// Reads a task file's bytes (nothing outside them is read).
TTaskFile ReadTaskFile(std::span<const std::byte> bytes);
