// Reads arbitrary bytes as a page and turns it into RTF: it must end, stay in
// bounds, and every link range must lie inside the text it was counted over.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "widgets/uHtmlParse.h"
#include "widgets/uHtmlRtf.h"

namespace {
// Larger inputs exercise nothing new; the parser's own cap is tested separately.
constexpr std::size_t kMaxInputSize = 256 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputSize) return -1;
  const THtmlDocument document = ParseHtml(std::string_view(reinterpret_cast<const char*>(data), size));
  std::size_t textBytes = 0;
  for (const THtmlRun& run : document.Runs) textBytes += run.Text.size();
  // Positions count UTF-16 units, never more than the UTF-8 bytes they come from.
  const THtmlRtf rtf = HtmlToRtf(document);
  for (const THtmlLinkRange& link : rtf.Links) {
    if (link.First < 0 || link.Last <= link.First || static_cast<std::size_t>(link.Last) > textBytes)
      __builtin_trap();
    if (link.Href.empty() || link.Href.size() > kMaxHrefLength) __builtin_trap();
  }
  return 0;
}
