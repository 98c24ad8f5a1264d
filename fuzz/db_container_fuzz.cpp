// Database container bytes as read from disk: unscrambled, opened as an
// archive, split into lines, the version parsed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/uBaseDB.h"
#include "util/uUtils.h"

// Real databases are a few MB; larger inputs only slow the search down.
constexpr std::size_t kMaxInput = 1 << 20;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string scrambled(reinterpret_cast<const char*>(data), size);
  const TContainerContent content = DecodeContainerArchive(XorString(scrambled, kDBScrambleKey));
  if (content.status != TContainerStatus::Ok && !content.lines.empty()) __builtin_trap();
  if (content.version && !(*content.version >= kMinDateTime && *content.version < kMaxDateTime)) __builtin_trap();
  return 0;
}
