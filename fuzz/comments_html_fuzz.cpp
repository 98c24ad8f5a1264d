// Builds a comments page from arbitrary bytes: it must end, stay in bounds and
// keep the frame around the result.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "describe/uCommentsHtml.h"

namespace {
// Descriptions are a few hundred bytes; the link loop rescans after every
// conversion, so large inputs only slow the search down.
constexpr std::size_t kMaxInputSize = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputSize) return -1;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first byte splits the input into title and comments.
  const std::size_t split = size > 0 ? data[0] % (size + 1) : 0;
  const std::string_view title = input.substr(0, split);
  const std::string_view comments = input.substr(split);
  const std::string page = MakeCommentsHtml(comments, title);
  if (page.compare(0, kPagePrefix.size(), kPagePrefix) != 0) __builtin_trap();
  if (page.size() < kPageSuffix.size() ||
      page.compare(page.size() - kPageSuffix.size(), kPageSuffix.size(), kPageSuffix) != 0)
    __builtin_trap();
  return 0;
}
