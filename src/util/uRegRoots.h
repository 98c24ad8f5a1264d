#pragma once
#include <cstdint>

// Registry roots as stored in item records and tables: the 32-bit values that
// Windows defines for the predefined keys. Win32 code turns them into HKEY in
// one place (util/win32/uRegistry.h), which sign-extends them on x86_64.
using TRegRoot = std::uint32_t;

inline constexpr TRegRoot kRegClassesRoot = 0x80000000u;
inline constexpr TRegRoot kRegCurrentUser = 0x80000001u;
inline constexpr TRegRoot kRegLocalMachine = 0x80000002u;
inline constexpr TRegRoot kRegUsers = 0x80000003u;

// The root's name as the registry editor writes it ("HKEY_LOCAL_MACHINE").
constexpr const char* RegRootName(TRegRoot root) noexcept {
  switch (root) {
    case kRegClassesRoot: return "HKEY_CLASSES_ROOT";
    case kRegCurrentUser: return "HKEY_CURRENT_USER";
    case kRegLocalMachine: return "HKEY_LOCAL_MACHINE";
    case kRegUsers: return "HKEY_USERS";
  }
  return "HKEY_?";
}
