// Reads arbitrary bytes as a quarantine entry's seal (manifest.mac): it must
// end, stay in bounds, and whatever it accepts must hold MACs of the one
// length, plain stored names, and be written back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "removal/uQuarantineSeal.h"

namespace {
// Larger inputs exercise nothing new; the parser's own cap is tested separately.
constexpr std::size_t kMaxInputSize = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputSize) return -1;
  const auto seal = ParseSeal(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!seal) return 0;
  if (seal->Mac.size() != kSealMacBytes) __builtin_trap();
  for (const TSealedFile& file : seal->Files)
    if (!IsPlainName(file.Stored) || file.Tag.size() != kSealMacBytes) __builtin_trap();
  const auto again = ParseSeal(FormatSeal(*seal));
  if (!again || !(*again == *seal)) __builtin_trap();
  return 0;
}
