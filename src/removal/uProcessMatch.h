#pragma once
// Which running processes a removal terminates. The names and paths come from
// the inspected system: a process of one name must never stand in for another,
// and a threat posing under a system file's name in the wrong folder must not
// take the real system process down with it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TProcessEntry {
  std::string Name;       // the process's file name as the system lists it (possibly a full path)
  std::uint32_t Id = 0;
  std::string ImagePath;  // the full path of its program file; empty when it cannot be read
};

// Whether the file name part of the process's name is the target's file name,
// ASCII letters compared without case. Only equal names match: "plorer.exe"
// and "myexplorer.exe" are not "explorer.exe".
bool ProcessNameMatches(std::string_view processName, std::string_view target);

// The identifiers to terminate for a file name, in list order: every match, or
// the first one only.
std::vector<std::uint32_t> ProcessesNamed(const std::vector<TProcessEntry>& processes, std::string_view fileName,
                                          bool firstOnly);

// The first process running the file at filePath: its name must match the
// file's name and, where its image path could be read, that path must equal
// filePath (case ignored); the name alone decides only where the path could not
// be read. Zero when none is found (zero is the idle process, never a target).
std::uint32_t ProcessOfFile(const std::vector<TProcessEntry>& processes, std::string_view filePath);
