// One record line of the browser helper object format, as it comes out of a database text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "db/uBHODB.h"

// Lines of real databases are under a few hundred characters.
constexpr std::size_t kMaxInput = 4096;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::string message;
  const auto item = ParseBHOLine(static_cast<int>(size), line, message);
  if (item && (item->Key.size() < 2 || item->Key.size() > 38 || item->Key.front() != '{' || item->Key.back() != '}')) __builtin_trap();
  if (item && item->Verdict != line[0]) __builtin_trap();
  return 0;
}
