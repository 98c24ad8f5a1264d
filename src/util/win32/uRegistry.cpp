#include "util/win32/uRegistry.h"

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
