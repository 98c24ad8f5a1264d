#include "util/win32/uRegistry.h"

#include <algorithm>

#include "util/uErrors.h"

namespace {

constexpr char kInvalidDataType[] = "Invalid data type for '%s'";
constexpr char kFailedToGetData[] = "Failed to get data for '%s'";

}  // namespace

TRegKey OpenRegKey(TRegRoot root, const std::string& subKey, REGSAM access) {
  const char* path = subKey.c_str();
  if (*path == '\\') ++path;
  HKEY key = nullptr;
  if (RegOpenKeyExA(RootKeyToHKey(root), path, 0, access, &key) != ERROR_SUCCESS) return TRegKey();
  return TRegKey(key);
}

TRegKey OpenRegSubKey(HKEY parent, const char* subKey, REGSAM access) {
  HKEY key = nullptr;
  if (parent == nullptr || RegOpenKeyExA(parent, subKey, 0, access, &key) != ERROR_SUCCESS) return TRegKey();
  return TRegKey(key);
}

std::vector<std::string> RegValueNames(HKEY key) {
  std::vector<std::string> names;
  DWORD count = 0, longest = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS) {
    return names;
  }
  std::string buffer(static_cast<size_t>(longest) + 1, '\0');
  for (DWORD index = 0; index < count; ++index) {
    DWORD length = static_cast<DWORD>(buffer.size());
    LONG result = RegEnumValueA(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_MORE_DATA) {  // a value added since the count was taken
      buffer.resize(buffer.size() * 2 + 256);
      length = static_cast<DWORD>(buffer.size());
      result = RegEnumValueA(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    }
    if (result == ERROR_SUCCESS) names.emplace_back(buffer.data(), length);
  }
  return names;
}

std::string ReadRegString(HKEY key, const std::string& name) {
  DWORD type = 0, size = 0;
  LONG result = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (result == ERROR_FILE_NOT_FOUND) return {};
  if (result != ERROR_SUCCESS) throw ENbError(FormatError(kFailedToGetData, name));
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw ENbError(FormatError(kInvalidDataType, name));
  std::string data(size, '\0');
  if (size > 0) {
    result = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (result != ERROR_SUCCESS) throw ENbError(FormatError(kFailedToGetData, name));
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw ENbError(FormatError(kInvalidDataType, name));
    data.resize(size);
  }
  if (auto zero = data.find('\0'); zero != std::string::npos) data.resize(zero);
  return data;
}

std::vector<std::string> RegSubKeyNames(HKEY key) {
  std::vector<std::string> names;
  DWORD count = 0, longest = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS) {
    return names;
  }
  names.reserve(count);
  // Key names are at most 255 characters; one buffer serves the whole walk.
  std::string buffer(std::max<size_t>(static_cast<size_t>(longest) + 1, 256), '\0');
  for (DWORD index = 0; index < count; ++index) {
    DWORD length = static_cast<DWORD>(buffer.size());
    if (RegEnumKeyExA(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
      names.emplace_back(buffer.data(), length);
    }
  }
  return names;
}

bool RegValueExists(HKEY key, const std::string& name) {
  return RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::uint32_t ReadRegInteger(HKEY key, const std::string& name) {
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS) {
    throw ENbError(FormatError(kFailedToGetData, name));
  }
  if (type != REG_DWORD) throw ENbError(FormatError(kInvalidDataType, name));
  return value;
}

TRegKey CreateRegKey(TRegRoot root, const std::string& subKey, REGSAM access) {
  const char* path = subKey.c_str();
  if (*path == '\\') ++path;
  HKEY key = nullptr;
  if (RegCreateKeyExA(RootKeyToHKey(root), path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return TRegKey();
  }
  return TRegKey(key);
}

bool WriteRegString(HKEY key, const std::string& name, const std::string& value) {
  // The stored size counts the terminating zero, as readers of REG_SZ expect.
  return RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool WriteRegInteger(HKEY key, const std::string& name, std::uint32_t value) {
  const DWORD data = value;
  return RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) ==
         ERROR_SUCCESS;
}

bool WriteRegBinary(HKEY key, const std::string& name, const std::vector<std::uint8_t>& data) {
  return RegSetValueExA(key, name.c_str(), 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size())) ==
         ERROR_SUCCESS;
}

std::vector<std::uint8_t> ReadRegBinary(HKEY key, const std::string& name) {
  DWORD type = 0, size = 0;
  LONG result = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (result == ERROR_FILE_NOT_FOUND) return {};
  if (result != ERROR_SUCCESS) throw ENbError(FormatError(kFailedToGetData, name));
  if (type != REG_BINARY) throw ENbError(FormatError(kInvalidDataType, name));
  std::vector<std::uint8_t> data(size);
  if (size > 0) {
    result = RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size);
    if (result != ERROR_SUCCESS) throw ENbError(FormatError(kFailedToGetData, name));
    if (type != REG_BINARY) throw ENbError(FormatError(kInvalidDataType, name));
    data.resize(size);
  }
  return data;
}

bool DeleteRegValue(HKEY key, const std::string& name) {
  const LONG result = RegDeleteValueA(key, name.c_str());
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}
