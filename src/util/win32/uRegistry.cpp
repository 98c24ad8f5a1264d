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

namespace {

// The failures of one walk over a key's entries: a run of consecutive entries
// failing with the same result is one message, so a key of a thousand
// unreadable entries is not a thousand lines.
class TEntryFailures {
public:
  TEntryFailures(DWORD count, const char* noun, std::vector<std::string>& messages)
      : count_(count), noun_(noun), messages_(messages) {}
  // The entry at index failed with result.
  void Fail(DWORD index, LONG result) {
    if (failure_ != ERROR_SUCCESS && result != failure_) Close();
    if (failure_ == ERROR_SUCCESS) from_ = index;
    failure_ = result;
    to_ = index;
  }
  // An entry was read: a run of failures before it ends.
  void Close() {
    if (failure_ == ERROR_SUCCESS) return;
    messages_.push_back("Failed to list " + std::string(noun_) + (from_ == to_ ? " " : "s ") +
                        PositionText(from_, to_) + " of " + std::to_string(count_) + ": " +
                        SystemErrorText(static_cast<DWORD>(failure_)));
    failure_ = ERROR_SUCCESS;
  }

private:
  DWORD count_;
  const char* noun_;
  std::vector<std::string>& messages_;
  DWORD from_ = 0, to_ = 0;
  LONG failure_ = ERROR_SUCCESS;
};

}  // namespace

// A failing entry is left out and the walk goes on.
TRegNames ListRegNames(DWORD count, const char* noun,
                       const std::function<LONG(DWORD index, wchar_t* name, DWORD* length)>& enumerate) {
  TRegNames list;
  std::wstring buffer(kNameStartChars, L'\0');
  TEntryFailures failures(count, noun, list.Failures);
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
      failures.Close();
      list.Names.push_back(WideToUtf8(std::wstring_view(buffer.data(), std::min<std::size_t>(length, buffer.size()))));
      continue;
    }
    failures.Fail(index, result);
  }
  failures.Close();
  return list;
}

namespace {

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// The wide text of a value's data: up to its first zero character, an odd
// trailing byte ignored.
std::string TextOfData(const wchar_t* data, std::size_t bytes) {
  const std::wstring_view text(data, bytes / sizeof(wchar_t));
  return WideToUtf8(text.substr(0, text.find(L'\0')));
}

// The text of a value read whole, or the error ReadRegString raises for it.
std::string StringOfData(const std::string& name, DWORD type, const wchar_t* data, std::size_t bytes) {
  if (!IsTextType(type)) throw ENbError(FormatError(kInvalidDataType, name));
  return TextOfData(data, bytes);
}

// Value data is first asked for into a buffer of this size, so an ordinary
// value (a path, a command line, a display name) comes in one call to the
// registry rather than two (size, then data): under Wine every call is a round
// trip to the registry server, and a scan reads thousands of values. Only
// larger data is asked for again, into a buffer of its size.
constexpr DWORD kFirstDataBytes = 2048;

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
  wchar_t first[kFirstDataBytes / sizeof(wchar_t)];
  DWORD type = 0, bytes = sizeof first;
  LONG result = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(first), &bytes);
  if (result == ERROR_FILE_NOT_FOUND) return {};
  if (result == ERROR_SUCCESS) return StringOfData(name, type, first, bytes);
  if (result != ERROR_MORE_DATA) throw ENbError(FormatError(kFailedToGetData, name));
  // Larger data: its type and size asked alone, and data above the cap
  // refused before any buffer is made for it.
  result = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &bytes);
  if (result != ERROR_SUCCESS) throw ENbError(FormatError(kFailedToGetData, name));
  if (!IsTextType(type)) throw ENbError(FormatError(kInvalidDataType, name));
  if (bytes > kMaxRegDataBytes) throw ENbError(FormatError(kFailedToGetData, name));
  std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  result = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
  if (result != ERROR_SUCCESS) throw ENbError(FormatError(kFailedToGetData, name));
  return StringOfData(name, type, data.data(), std::min<std::size_t>(bytes, data.size() * sizeof(wchar_t)));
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

namespace {

// How often a value is asked for again when its data or name did not fit
// (the buffers grow each time to what the registry says the data needs): a
// value rewritten larger between two calls may need a second growth; one that
// keeps growing is noted as data that could not be got.
constexpr int kValueReadAttempts = 3;

// One value of a walk over a key's values: its name, type and data in one
// call where they fit the walk's buffers, which grow for a longer name (up to
// kNameMaxChars) and for larger data (up to kMaxRegDataBytes). Data above the
// cap is not read: then only the name and the type are asked for. Returns the
// registry's result for the name: ERROR_SUCCESS when `value` is filled.
LONG ReadEnumeratedValue(HKEY key, DWORD index, std::wstring& name, std::vector<wchar_t>& data,
                         TRegTextValue& value) {
  for (int attempt = 0; attempt < kValueReadAttempts; ++attempt) {
    const std::size_t room = data.size() * sizeof(wchar_t);
    DWORD nameLength = static_cast<DWORD>(name.size()), type = 0, bytes = static_cast<DWORD>(room);
    const LONG result = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data.data()), &bytes);
    if (result == ERROR_SUCCESS) {
      value.Name = WideToUtf8(std::wstring_view(name.data(), std::min<std::size_t>(nameLength, name.size())));
      if (IsTextType(type)) {
        value.Text = TextOfData(data.data(), std::min<std::size_t>(bytes, room));
      } else {
        value.Error = FormatError(kInvalidDataType, value.Name);
      }
      return ERROR_SUCCESS;
    }
    if (result != ERROR_MORE_DATA) return result;
    // The registry does not say whether the name or the data did not fit.
    if (name.size() < kNameMaxChars) name.resize(kNameMaxChars);
    if (bytes > room) {
      if (bytes > kMaxRegDataBytes) break;
      data.resize(bytes / sizeof(wchar_t) + 1);
    }
  }
  // Data that is not read: the name and the type alone say what the value is.
  DWORD nameLength = static_cast<DWORD>(name.size()), type = 0;
  const LONG result = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, nullptr, nullptr);
  if (result != ERROR_SUCCESS) return result;
  value.Name = WideToUtf8(std::wstring_view(name.data(), std::min<std::size_t>(nameLength, name.size())));
  value.Error = FormatError(IsTextType(type) ? kFailedToGetData : kInvalidDataType, value.Name);
  return ERROR_SUCCESS;
}

}  // namespace

TRegTextValues ListRegTextValues(HKEY key) {
  DWORD count = 0;
  const LONG result = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                                       nullptr, nullptr, nullptr);
  if (result != ERROR_SUCCESS) return {{}, {"Failed to list the values: " + SystemErrorText(static_cast<DWORD>(result))}};
  TRegTextValues list;
  list.Values.reserve(count);
  std::wstring name(kNameStartChars, L'\0');
  std::vector<wchar_t> data(kFirstDataBytes / sizeof(wchar_t));
  TEntryFailures failures(count, "value", list.Failures);
  for (DWORD index = 0; index < count; ++index) {
    TRegTextValue value;
    const LONG read = ReadEnumeratedValue(key, index, name, data, value);
    if (read == ERROR_NO_MORE_ITEMS) break;  // values deleted since the count was taken
    if (read != ERROR_SUCCESS) {
      failures.Fail(index, read);
      continue;
    }
    failures.Close();
    list.Values.push_back(std::move(value));
  }
  failures.Close();
  return list;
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

std::optional<std::uint32_t> ReadRegIntegerIfPresent(HKEY key, const std::string& name) {
  DWORD type = 0, value = 0, size = sizeof value;
  const LONG result =
      RegQueryValueExW(key, Utf8ToWide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  if (result == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (result != ERROR_SUCCESS) throw ENbError(FormatError(kFailedToGetData, name));
  if (type != REG_DWORD) throw ENbError(FormatError(kInvalidDataType, name));
  return value;
}

std::uint32_t ReadRegInteger(HKEY key, const std::string& name) {
  const std::optional<std::uint32_t> value = ReadRegIntegerIfPresent(key, name);
  if (!value) throw ENbError(FormatError(kFailedToGetData, name));
  return *value;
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
  return WriteRegText(key, name, value, REG_SZ);
}

bool WriteRegText(HKEY key, const std::string& name, const std::string& value, DWORD type) {
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // The stored size counts the terminating zero, as readers of REG_SZ expect.
  const std::wstring wide = Utf8ToWide(value);
  return RegSetValueExW(key, Utf8ToWide(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(wide.c_str()),
                        static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

std::optional<DWORD> RegValueType(HKEY key, const std::string& name) {
  DWORD type = 0;
  if (RegQueryValueExW(key, Utf8ToWide(name).c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
    return std::nullopt;
  return type;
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
  // The wide calls end a name at its first zero: such a name would delete the
  // value it begins with, another one.
  if (name.find('\0') != std::string::npos) return false;
  const LONG result = RegDeleteValueW(key, Utf8ToWide(name).c_str());
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

bool DeleteRegKeyTree(HKEY parent, const std::string& name, REGSAM view) {
  if (name.empty() || name.find('\\') != std::string::npos) return false;
  {
    TRegKey key = OpenRegSubKey(parent, name, kRegFullAccess | view);
    // The registry nests at most 512 levels deep, which bounds this recursion.
    if (key)
      for (const std::string& child : RegSubKeyNames(key.get())) DeleteRegKeyTree(key.get(), child, view);
  }  // closed before its own deletion
  return RegDeleteKeyExW(parent, Utf8ToWide(name).c_str(), view, 0) == ERROR_SUCCESS;
}
