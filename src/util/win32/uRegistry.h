#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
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

// OpenRegKey and OpenRegSubKey that say why a key did not open: the registry's
// result, ERROR_SUCCESS with `key` set, ERROR_FILE_NOT_FOUND for a key that is
// not there, another code for one that is there but cannot be opened (access
// denied, a link that cannot be followed).
LONG TryOpenRegKey(TRegRoot root, const std::string& subKey, REGSAM access, TRegKey& key);
LONG TryOpenRegSubKey(HKEY parent, std::string_view subKey, REGSAM access, TRegKey& key);

// A key's value or subkey names in the registry's enumeration order, with what
// could not be listed: an entry whose name cannot be had (after the buffer has
// grown to the longest name the system can pass) is left out and named in
// Failures by its position and the registry's message, and the walk goes on
// with the next one. Consecutive entries failing alike make one message. A key
// whose entries cannot be counted gives no names and one failure.
struct TRegNames {
  std::vector<std::string> Names;
  std::vector<std::string> Failures;
};
TRegNames ListRegValueNames(HKEY key);
TRegNames ListRegSubKeyNames(HKEY key);
// The walk behind both, over `count` entries got through enumerate(index,
// buffer, length), which behaves as RegEnumValueW and RegEnumKeyExW do; `noun`
// names an entry in the messages ("value", "subkey").
TRegNames ListRegNames(DWORD count, const char* noun,
                       const std::function<LONG(DWORD index, wchar_t* name, DWORD* length)>& enumerate);

// Every value of a key with its text, in the registry's enumeration order, as
// a reader of the inspected system walks it: each value's name, type and data
// come in one call to the registry. A value that is not REG_SZ or
// REG_EXPAND_SZ, or whose data cannot be got or holds more than
// kMaxRegDataBytes (refused before any buffer is made for it), is listed with
// Error set to the message ReadRegString raises for it ("Invalid data type for
// '%s'", "Failed to get data for '%s'") and an empty Text. Text is taken up to
// its first zero. A value whose name cannot be had is left out and named in
// Failures as ListRegValueNames names it; the walk goes on.
struct TRegTextValue {
  std::string Name;
  std::string Text;
  std::string Error;
};
struct TRegTextValues {
  std::vector<TRegTextValue> Values;
  std::vector<std::string> Failures;
};
TRegTextValues ListRegTextValues(HKEY key);

// Only the names of the lists above, for callers that cannot be misled by a
// missing entry (a deletion that fails by itself while an entry is left, a
// timing walk). A reader of the inspected system uses the lists above and
// tells the user of every failure.
std::vector<std::string> RegValueNames(HKEY key);
std::vector<std::string> RegSubKeyNames(HKEY key);

// Whether the key holds a value of that name (of any type).
bool RegValueExists(HKEY key, const std::string& name);

// The largest value data the program reads. Every value it reads is a command
// line, a path, a display name, a number or its own small settings; the system
// itself advises against values above 1 MB. Larger data is refused before any
// buffer is made for it, so a hostile value cannot make a read exhaust memory.
inline constexpr DWORD kMaxRegDataBytes = 1024 * 1024;

// Reads a REG_SZ or REG_EXPAND_SZ value (unexpanded) up to its first zero byte.
// A missing value reads as the empty string. Raises ENbError "Invalid data type
// for '%s'" for a value of another type and "Failed to get data for '%s'" when
// the value cannot be read or holds more than kMaxRegDataBytes.
std::string ReadRegString(HKEY key, const std::string& name);

// Reads a REG_DWORD value. The data must fit in four bytes before its type is
// looked at: larger data raises "Failed to get data for '%s'" (as does a value
// that cannot be read or is missing), data of another type that fits raises
// "Invalid data type for '%s'".
std::uint32_t ReadRegInteger(HKEY key, const std::string& name);
// The same for a value that may be absent: nothing when it is not there (one
// call to the registry, where asking whether it exists first would be two).
std::optional<std::uint32_t> ReadRegIntegerIfPresent(HKEY key, const std::string& name);

// Opens a key, creating it and any missing parent first; empty when neither works.
TRegKey CreateRegKey(TRegRoot root, const std::string& subKey, REGSAM access = kRegFullAccess);

// Write one value; true on success.
bool WriteRegString(HKEY key, const std::string& name, const std::string& value);
// The same with the type given: REG_SZ or REG_EXPAND_SZ (a value rewritten keeps its type).
bool WriteRegText(HKEY key, const std::string& name, const std::string& value, DWORD type);
// The type of a value; nothing when it is not there or cannot be asked.
std::optional<DWORD> RegValueType(HKEY key, const std::string& name);
bool WriteRegInteger(HKEY key, const std::string& name, std::uint32_t value);
bool WriteRegBinary(HKEY key, const std::string& name, const std::vector<std::uint8_t>& data);

// Reads a REG_BINARY value. A missing value reads as empty data. Raises ENbError
// "Invalid data type for '%s'" for another type and "Failed to get data for
// '%s'" when it cannot be read or holds more than kMaxRegDataBytes.
std::vector<std::uint8_t> ReadRegBinary(HKEY key, const std::string& name);

// Deletes a value; true when it is absent afterwards (already absent included).
// The name is taken exactly as listed, whatever letters it holds. A name that
// holds a zero character (which only the native calls can write) is refused
// (false): the wide calls would end it there and delete another value.
bool DeleteRegValue(HKEY key, const std::string& name);

// Deletes the subkey `name` of an open key with its whole subtree, depth-first:
// each key's subkeys before the key itself. True when the key itself was
// deleted. The name must be one key's name: empty or holding a backslash, it
// is refused (false), so a hostile name never reaches a parent or a sibling.
// `view` is the registry view flag the parent was opened with (KEY_WOW64_64KEY,
// KEY_WOW64_32KEY or none): every key below is opened and deleted in it.
bool DeleteRegKeyTree(HKEY parent, const std::string& name, REGSAM view = 0);
