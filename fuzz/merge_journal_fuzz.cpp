// Reads arbitrary bytes as a merge journal, and as a merge history, left beside
// a database: each must end, stay in bounds, and what it accepts must format
// back to text it accepts again.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "db/uMergeJournal.h"

namespace {
// A journal lists a handful of files; the entry cap bounds the rest.
constexpr std::size_t kMaxInputSize = 256 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputSize) return -1;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<TContentDigest> history = ParseMergeHistory(input);
  if (history.size() > kMaxMergeHistory || ParseMergeHistory(FormatMergeHistory(history)) != history)
    __builtin_trap();
  const auto journal = ParseMergeJournal(input);
  if (!journal) return 0;
  if (journal->updates.size() > kMaxJournalEntries) __builtin_trap();
  const auto again = ParseMergeJournal(FormatMergeJournal(*journal));
  if (!again || !(again->database == journal->database) || again->updates.size() != journal->updates.size())
    __builtin_trap();
  return 0;
}
