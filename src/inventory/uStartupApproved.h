#pragma once
// The marks Windows keeps of startup programs the user turned off in its
// settings (Explorer\StartupApproved): a value named as the Run value it
// marks, whose first byte says whether the user turned it off, followed by
// the time it was done. The program stays in its Run key; Windows just does
// not start it.
#include <string>
#include <string_view>

#include "util/uRegView.h"

inline constexpr char kDisabledByUser[] = "disabled by the user";

// Whether a mark's data says the user turned its program off: Windows writes
// an even first byte (02, 06) for a program left on and an odd one (03, 07)
// for one turned off. Empty data marks nothing.
bool MarksDisabled(std::string_view data);

// The key of the marks of a hive's Run key in a registry view, below the same
// root and prefix as the Run key ("...\Explorer\StartupApproved\Run", or
// "Run32" for the 32-bit view's Run key); empty when `runKey` is not a Run key.
std::string StartupApprovedKeyOf(std::string_view runKey, TRegView view);

// The key of the marks of a hive's Startup folder items (named by their file
// names), below the hive's root: "...\Explorer\StartupApproved\StartupFolder".
std::string StartupFolderMarksKey();
