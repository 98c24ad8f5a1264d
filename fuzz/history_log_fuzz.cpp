// Reads arbitrary bytes as a scan log the way the history does (entry, marker,
// the shown page) and writes them as a JSON string: everything must end, stay in
// bounds, agree with the plain line split, and the JSON must be valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/uCollector.h"
#include "reports/uHistory.h"
#include "reports/uScanTable.h"
#include "util/uUtils.h"

namespace {
// Logs are a few kilobytes; larger inputs only repeat the same walks.
constexpr std::size_t kMaxInputSize = 256 * 1024;

bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || n > s.size() - i) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputSize) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const THistoryEntry entry = HistoryEntryOf("logs/x.log", text);
  const std::vector<std::string> lines = SplitLines(text);
  if (lines.size() > 10 && (entry.Application != lines[0] || entry.Result != lines[10])) __builtin_trap();
  if (lines.size() <= 10 && (!entry.Application.empty() || !entry.Result.empty())) __builtin_trap();
  if (entry.Marker != HistoryMarker(text)) __builtin_trap();
  const std::string page = HistoryLogHtml(text);
  if (page.compare(0, 5, "<pre>") != 0 || page.find('<', 5) != std::string::npos) __builtin_trap();

  TUnitInfo item;
  item.Name.assign(text);
  if (!ValidUtf8(FormatScanJson({item}))) __builtin_trap();
  return 0;
}
