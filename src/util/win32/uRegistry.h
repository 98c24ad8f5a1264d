#pragma once
#include <windows.h>

#include <string>

#include "util/uRegRoots.h"
#include "util/win32/uHandles.h"

// The one place where a stored 32-bit root value becomes an HKEY. The predefined
// keys are negative 32-bit numbers, so on x86_64 they must be sign-extended
// (HKEY_CURRENT_USER is 0xFFFFFFFF80000001 there, not 0x80000001).
inline HKEY RootKeyToHKey(TRegRoot root) noexcept {
  return reinterpret_cast<HKEY>(static_cast<INT_PTR>(static_cast<LONG>(root)));
}

// Access used for every key the program opens.
inline constexpr REGSAM kRegFullAccess = KEY_ALL_ACCESS;  // 0xF003F

// Opens an existing key; an empty handle when it cannot be opened (which counts as absent).
TRegKey OpenRegKey(TRegRoot root, const std::string& subKey, REGSAM access = kRegFullAccess);
