// The lookup indexes against the plain walks over keys and texts of any bytes.
// The input is keys, one per line, then a zero byte, then query texts, one per
// line. Any difference from the walk is a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/uDBIndex.h"
#include "db/uDBLinear.h"

// Enough keys and texts for every shape; longer inputs only slow the search.
constexpr std::size_t kMaxInput = 1 << 12;

namespace {

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view keyText = input.substr(0, split);
  const std::string_view queryText = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  std::vector<TVirusItem> records;
  for (const std::string_view key : Lines(keyText)) {
    records.emplace_back(key.data(), static_cast<std::uint32_t>(key.size()), 0, 0, 'X');
  }
  TKeyOccurrenceIndex occurrence;
  occurrence.Build(records);
  TKeyHashIndex equal;
  equal.Build(records);
  TSortedKeyIndex sorted;
  sorted.Build(records);

  for (const std::string_view text : Lines(queryText)) {
    if (occurrence.Find(text) != LinearFindItem(records, text)) __builtin_trap();
    PVirusItem firstEqual = nullptr;
    equal.ForEachEqual(text, [&](PVirusItem item) {
      if (firstEqual == nullptr) firstEqual = item;
    });
    PVirusItem walkEqual = nullptr;
    for (const TVirusItem& record : records) {
      if (record.Key() == text) {
        walkEqual = &record;
        break;
      }
    }
    if (firstEqual != walkEqual) __builtin_trap();
    std::size_t withPrefix = 0;
    for (const TVirusItem& record : records) withPrefix += record.Key().starts_with(text) ? 1 : 0;
    if (sorted.WithPrefix(text).size() != withPrefix) __builtin_trap();
  }
  return 0;
}
