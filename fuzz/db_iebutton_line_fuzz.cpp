// One record line of the toolbar button format, as it comes out of a database text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "db/uIEButtonDB.h"

// Lines of real databases are under a few hundred characters.
constexpr std::size_t kMaxInput = 4096;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::string message;
  TRecordDraft draft;
  const bool added = ParseIEButtonLine(static_cast<int>(size), line, draft, message);
  const std::string key = draft.Key.Text(), description = draft.Description.Text(), entryName = draft.EntryName.Text();
  const TRecordDraft* const item = added ? &draft : nullptr;
  if (item && (key.size() < 3 || description.empty())) __builtin_trap();
  return 0;
}
