#include "util/win32/uRegistry.h"

#include <algorithm>

#include "util/uErrors.h"
#include "util/win32/uSystemError.h"
#include "util/win32/uWideText.h"

namespace {

constexpr char kInvalidDataType[] = "Invalid data type for '%s'";
constexpr char kFailedToGetData[] = "Failed to get data for '%s'";

// A name buffer starts with room for every key name (at most 255 characters)
// and most value names; one buffer serves a whole walk.
constexpr DWORD kNameStartChars = 256;
// It grows to this on the first longer name: value names reach 16,383
// characters, and no name the system hands back can be longer than a counted
// system string (32,767 characters), so a name that does not fit now is not
// a matter of room.
constexpr DWORD kNameMaxChars = 32768;

std::string PositionText(DWORD first, DWORD last) {
  return first == last ? std::to_string(first + 1) : std::to_string(first + 1) + " to " + std::to_string(last + 1);
}

}  // namespace

// A failing entry is left out and the walk goes on; a run of entries failing
// with the same result is one message.
TRegNames ListRegNames(DWORD count, const char* noun,
                       const std::function<LONG(DWORD index, wchar_t* name, DWORD* length)>& enumerate) {
  TRegNames list;
  std::wstring buffer(kNameStartChars, L'\0');
  DWORD failedFrom = 0, failedTo = 0;
  LONG failure = ERROR_SUCCESS;
  auto closeFailure = [&] {
    if (failure == ERROR_SUCCESS) return;
    list.Failures.push_back("Failed to list " + std::string(noun) + (failedFrom == failedTo ? " " : "s ") +
                            PositionText(failedFrom, failedTo) + " of " + std::to_string(count) + ": " +
                            SystemErrorText(static_cast<DWORD>(failure)));
    failure = ERROR_SUCCESS;
  };
  for (DWORD index = 0; index < count; ++index) {
    DWORD length = static_cast<DWORD>(buffer.size());
    LONG result = enumerate(index, buffer.data(), &length);
    if (result == ERROR_MORE_DATA && buffer.size() < kNameMaxChars) {
      buffer.resize(kNameMaxChars);
      length = static_cast<DWORD>(buffer.size());
      result = enumerate(index, buffer.data(), &length);
    }
    if (result == ERROR_NO_MORE_ITEMS) break;  // entries deleted since the count was taken
    if (result == ERROR_SUCCESS) {
      closeFailure();
      list.Names.push_back(WideToUtf8(std::wstring_view(buffer.data(), std::min<std::size_t>(length, buffer.size()))));
      continue;
    }
    if (failure != ERROR_SUCCESS && result != failure) closeFailure();
    if (failure == ERROR_SUCCESS) failedFrom = index;
    failure = result;
    failedTo = index;
  }
  closeFailure();
  return list;
}

namespace {

// The wide text of a value's data: up to its first zero character, an odd
// trailing byte ignored.
std::string TextOfData(const std::vector<wchar_t>& data, DWORD bytes) {
  std::size_t chars = std::min<std::size_t>(bytes / sizeof(wchar_t), data.size());
  const std::wstring_view text(data.data(), chars);
  return WideToUtf8(text.substr(0, text.find(L'\0')));
}

}  // namespace

LONG TryOpenRegSubKey(HKEY parent, std::string_view subKey, REGSAM access, TRegKey& key) {
  key.reset();
  // No parent: the key it would be under is not there either.
  if (parent == nullptr) return ERROR_FILE_NOT_FOUND;
  HKEY opened = nullptr;
  const LONG result = RegOpenKeyExW(parent, Utf8ToWide(subKey).c_str(), 0, access, &opened);
  if (result == ERROR_SUCCESS) key.reset(opened);
  return result;
}

LONG TryOpenRegKey(TRegRoot root, const std::string& subKey, REGSAM access, TRegKey& key) {
  std::string_view path = subKey;
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  return TryOpenRegSubKey(RootKeyToHKey(root), path, access, key);
}

TRegKey OpenRegKey(TRegRoot root, const std::string& subKey, REGSAM access) {
  TRegKey key;
  TryOpenRegKey(root, subKey, access, key);
  return key;
}

TRegKey OpenRegSubKey(HKEY parent, std::string_view subKey, REGSAM access) {
  TRegKey key;
  TryOpenRegSubKey(parent, subKey, access, key);
  return key;
}

std::string ReadRegString(HKEY key, const std::string& name) {
  const std::wstring wideName = Utf8ToWide(name);
  DWORD type = 0, size = 0;
  LONG result = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size);
  if (result == ERROR_FILE_NOT_FOUND) return {};
  if (result != ERROR_SUCCESS) throw ENbError(FormatError(kFailedToGetData, name));
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw ENbError(FormatError(kInvalidDataType, name));
  if (size == 0) return {};
  if (size > kMaxRegDataBytes) throw ENbError(FormatError(kFailedToGetData, name));
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
  DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  result = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
  if (result != ERROR_SUCCESS) throw ENbError(FormatError(kFailedToGetData, name));
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw ENbError(FormatError(kInvalidDataType, name));
  return TextOfData(data, bytes);
}

TRegNames ListRegValueNames(HKEY key) {
  DWORD count = 0;
  const LONG result = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                                       nullptr, nullptr, nullptr);
  if (result != ERROR_SUCCESS) return {{}, {"Failed to list the values: " + SystemErrorText(static_cast<DWORD>(result))}};
  return ListRegNames(count, "value", [key](DWORD index, wchar_t* name, DWORD* length) {
    return RegEnumValueW(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
  });
}

TRegNames ListRegSubKeyNames(HKEY key) {
  DWORD count = 0;
  const LONG result = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr);
  if (result != ERROR_SUCCESS) return {{}, {"Failed to list the subkeys: " + SystemErrorText(static_cast<DWORD>(result))}};
  return ListRegNames(count, "subkey", [key](DWORD index, wchar_t* name, DWORD* length) {
    return RegEnumKeyExW(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
  });
}

std::vector<std::string> RegValueNames(HKEY key) { return ListRegValueNames(key).Names; }

std::vector<std::string> RegSubKeyNames(HKEY key) { return ListRegSubKeyNames(key).Names; }

bool RegValueExists(HKEY key, const std::string& name) {
  return RegQueryValueExW(key, Utf8ToWide(name).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::uint32_t ReadRegInteger(HKEY key, const std::string& name) {
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExW(key, Utf8ToWide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
      ERROR_SUCCESS) {
    throw ENbError(FormatError(kFailedToGetData, name));
  }
  if (type != REG_DWORD) throw ENbError(FormatError(kInvalidDataType, name));
  return value;
}

TRegKey CreateRegKey(TRegRoot root, const std::string& subKey, REGSAM access) {
  std::string_view path = subKey;
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  HKEY key = nullptr;
  if (RegCreateKeyExW(RootKeyToHKey(root), Utf8ToWide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return TRegKey();
  }
  return TRegKey(key);
}

bool WriteRegString(HKEY key, const std::string& name, const std::string& value) {
  // The stored size counts the terminating zero, as readers of REG_SZ expect.
  const std::wstring wide = Utf8ToWide(value);
  return RegSetValueExW(key, Utf8ToWide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                        static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool WriteRegInteger(HKEY key, const std::string& name, std::uint32_t value) {
  const DWORD data = value;
  return RegSetValueExW(key, Utf8ToWide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) ==
         ERROR_SUCCESS;
}

bool WriteRegBinary(HKEY key, const std::string& name, const std::vector<std::uint8_t>& data) {
  return RegSetValueExW(key, Utf8ToWide(name).c_str(), 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size())) ==
         ERROR_SUCCESS;
}

std::vector<std::uint8_t> ReadRegBinary(HKEY key, const std::string& name) {
  const std::wstring wideName = Utf8ToWide(name);
  DWORD type = 0, size = 0;
  LONG result = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size);
  if (result == ERROR_FILE_NOT_FOUND) return {};
  if (result != ERROR_SUCCESS) throw ENbError(FormatError(kFailedToGetData, name));
  if (type != REG_BINARY) throw ENbError(FormatError(kInvalidDataType, name));
  if (size > kMaxRegDataBytes) throw ENbError(FormatError(kFailedToGetData, name));
  std::vector<std::uint8_t> data(size);
  if (size > 0) {
    result = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, data.data(), &size);
    if (result != ERROR_SUCCESS) throw ENbError(FormatError(kFailedToGetData, name));
    if (type != REG_BINARY) throw ENbError(FormatError(kInvalidDataType, name));
    data.resize(size);
  }
  return data;
}

bool DeleteRegValue(HKEY key, const std::string& name) {
  const LONG result = RegDeleteValueW(key, Utf8ToWide(name).c_str());
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

bool DeleteRegKeyTree(HKEY parent, const std::string& name) {
  if (name.empty() || name.find('\\') != std::string::npos) return false;
  {
    TRegKey key = OpenRegSubKey(parent, name);
    // The registry nests at most 512 levels deep, which bounds this recursion.
    if (key)
      for (const std::string& child : RegSubKeyNames(key.get())) DeleteRegKeyTree(key.get(), child);
  }  // closed before its own deletion
  return RegDeleteKeyW(parent, Utf8ToWide(name).c_str()) == ERROR_SUCCESS;
}
