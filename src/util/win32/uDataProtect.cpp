#include "util/win32/uDataProtect.h"

#include <windows.h>
#include <dpapi.h>

#include "util/win32/uHandles.h"

std::optional<std::vector<std::uint8_t>> ProtectForUser(std::string_view text) {
  if (text.empty()) return std::vector<std::uint8_t>();
  DATA_BLOB in{static_cast<DWORD>(text.size()), reinterpret_cast<BYTE*>(const_cast<char*>(text.data()))};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return {};
  TLocalMemory owner(out.pbData);  // the system allocated the output
  return std::vector<std::uint8_t>(out.pbData, out.pbData + out.cbData);
}

std::optional<std::string> UnprotectForUser(const std::vector<std::uint8_t>& data) {
  if (data.empty()) return std::string();
  DATA_BLOB in{static_cast<DWORD>(data.size()), const_cast<BYTE*>(data.data())};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return {};
  TLocalMemory owner(out.pbData);  // the system allocated the output
  return std::string(reinterpret_cast<const char*>(out.pbData), out.cbData);
}
