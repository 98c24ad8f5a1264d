// One record line of the startup entry format, as it comes out of a database text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "db/uStartupDB.h"

// Lines of real databases are under a few hundred characters.
constexpr std::size_t kMaxInput = 4096;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::string message;
  const auto item = ParseStartupLine(static_cast<int>(size), line, message);
  // A record and a message never come together; a record always has its four fields.
  if (item && (!message.empty() || item->Key.empty() || item->EntryName.empty() || item->Description.empty())) __builtin_trap();
  if (item) {
    for (const char c : item->Key) {
      if (c >= 'A' && c <= 'Z') __builtin_trap();  // keys are lower case
    }
  }
  return 0;
}
