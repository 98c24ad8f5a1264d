#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Names and texts are UTF-8 here and UTF-16 in the system's wide calls, so a
// name outside the ANSI code page is read and opened as it is.

// Opens an existing key; an empty handle when it cannot be opened (which counts as absent).
// A leading backslash in subKey is dropped: stored key paths carry one.
TRegKey OpenRegKey(TRegRoot root, const std::string& subKey, REGSAM access = kRegFullAccess);

// Opens an existing subkey of a key already open; empty when it cannot be opened.
// Lets a walk over thousands of subkeys open each relative to its parent instead
// of resolving the whole path from the root every time.
TRegKey OpenRegSubKey(HKEY parent, std::string_view subKey, REGSAM access = kRegFullAccess);

// The names of a key's values in the registry's enumeration order.
std::vector<std::string> RegValueNames(HKEY key);

// The names of a key's subkeys in the registry's enumeration order.
std::vector<std::string> RegSubKeyNames(HKEY key);

// Whether the key holds a value of that name (of any type).
bool RegValueExists(HKEY key, const std::string& name);

// Reads a REG_SZ or REG_EXPAND_SZ value (unexpanded) up to its first zero byte.
// A missing value reads as the empty string. Raises ENbError "Invalid data type
// for '%s'" for a value of another type and "Failed to get data for '%s'" when
// the value cannot be read.
std::string ReadRegString(HKEY key, const std::string& name);

// Reads a REG_DWORD value. The data must fit in four bytes before its type is
// looked at: larger data raises "Failed to get data for '%s'" (as does a value
// that cannot be read or is missing), data of another type that fits raises
// "Invalid data type for '%s'".
std::uint32_t ReadRegInteger(HKEY key, const std::string& name);

// Opens a key, creating it and any missing parent first; empty when neither works.
TRegKey CreateRegKey(TRegRoot root, const std::string& subKey, REGSAM access = kRegFullAccess);

// Write one value; true on success.
bool WriteRegString(HKEY key, const std::string& name, const std::string& value);
bool WriteRegInteger(HKEY key, const std::string& name, std::uint32_t value);
bool WriteRegBinary(HKEY key, const std::string& name, const std::vector<std::uint8_t>& data);

// Reads a REG_BINARY value. A missing value reads as empty data. Raises ENbError
// "Invalid data type for '%s'" for another type and "Failed to get data for
// '%s'" when it cannot be read.
std::vector<std::uint8_t> ReadRegBinary(HKEY key, const std::string& name);

// Deletes a value; true when it is absent afterwards (already absent included).
// The name is taken exactly as listed, whatever letters it holds.
bool DeleteRegValue(HKEY key, const std::string& name);
