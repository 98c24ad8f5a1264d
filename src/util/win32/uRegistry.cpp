#include "util/win32/uRegistry.h"

#include <algorithm>

#include "util/uErrors.h"
#include "util/win32/uWideText.h"

namespace {

constexpr char kInvalidDataType[] = "Invalid data type for '%s'";
constexpr char kFailedToGetData[] = "Failed to get data for '%s'";

// Key names are at most 255 characters; one buffer serves a whole walk.
constexpr std::size_t kMaxKeyNameChars = 256;

// The wide text of a value's data: up to its first zero character, an odd
// trailing byte ignored.
std::string TextOfData(const std::vector<wchar_t>& data, DWORD bytes) {
  std::size_t chars = std::min<std::size_t>(bytes / sizeof(wchar_t), data.size());
  const std::wstring_view text(data.data(), chars);
  return WideToUtf8(text.substr(0, text.find(L'\0')));
}

}  // namespace

TRegKey OpenRegKey(TRegRoot root, const std::string& subKey, REGSAM access) {
  std::string_view path = subKey;
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  HKEY key = nullptr;
  if (RegOpenKeyExW(RootKeyToHKey(root), Utf8ToWide(path).c_str(), 0, access, &key) != ERROR_SUCCESS) {
    return TRegKey();
  }
  return TRegKey(key);
}

TRegKey OpenRegSubKey(HKEY parent, std::string_view subKey, REGSAM access) {
  HKEY key = nullptr;
  if (parent == nullptr || RegOpenKeyExW(parent, Utf8ToWide(subKey).c_str(), 0, access, &key) != ERROR_SUCCESS) {
    return TRegKey();
  }
  return TRegKey(key);
}

std::vector<std::string> RegValueNames(HKEY key) {
  std::vector<std::string> names;
  DWORD count = 0, longest = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS) {
    return names;
  }
  std::wstring buffer(static_cast<size_t>(longest) + 1, L'\0');
  for (DWORD index = 0; index < count; ++index) {
    DWORD length = static_cast<DWORD>(buffer.size());
    LONG result = RegEnumValueW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_MORE_DATA) {  // a value added since the count was taken
      buffer.resize(buffer.size() * 2 + 256);
      length = static_cast<DWORD>(buffer.size());
      result = RegEnumValueW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    }
    if (result == ERROR_SUCCESS) names.push_back(WideToUtf8(std::wstring_view(buffer.data(), length)));
  }
  return names;
}

std::string ReadRegString(HKEY key, const std::string& name) {
  const std::wstring wideName = Utf8ToWide(name);
  DWORD type = 0, size = 0;
  LONG result = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size);
  if (result == ERROR_FILE_NOT_FOUND) return {};
  if (result != ERROR_SUCCESS) throw ENbError(FormatError(kFailedToGetData, name));
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw ENbError(FormatError(kInvalidDataType, name));
  if (size == 0) return {};
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
  DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  result = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
  if (result != ERROR_SUCCESS) throw ENbError(FormatError(kFailedToGetData, name));
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw ENbError(FormatError(kInvalidDataType, name));
  return TextOfData(data, bytes);
}

std::vector<std::string> RegSubKeyNames(HKEY key) {
  std::vector<std::string> names;
  DWORD count = 0, longest = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS) {
    return names;
  }
  names.reserve(count);
  std::wstring buffer(std::max<size_t>(static_cast<size_t>(longest) + 1, kMaxKeyNameChars), L'\0');
  for (DWORD index = 0; index < count; ++index) {
    DWORD length = static_cast<DWORD>(buffer.size());
    if (RegEnumKeyExW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
      names.push_back(WideToUtf8(std::wstring_view(buffer.data(), length)));
    }
  }
  return names;
}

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
