// Reads arbitrary bytes as a quarantine manifest: it must end, stay in bounds,
// and whatever it accepts must be written back and read again unchanged, with
// no stored file name or id that leaves the entry's folder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "removal/uQuarantine.h"

namespace {
// Larger inputs exercise nothing new; the parser's own cap is tested separately.
constexpr std::size_t kMaxInputSize = 256 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputSize) return -1;
  const auto entry = ParseManifest(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!entry) return 0;
  if (!IsPlainName(entry->Id)) __builtin_trap();
  for (const TSavedFile& file : entry->Files)
    if (!IsPlainName(file.Stored)) __builtin_trap();
  const auto again = ParseManifest(FormatManifest(*entry));
  if (!again || !(*again == *entry)) __builtin_trap();
  return 0;
}
