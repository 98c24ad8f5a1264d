// One record line of the startup entry format, as it comes out of a database text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "db/uStartupDB.h"

// Lines of real databases are under a few hundred characters.
constexpr std::size_t kMaxInput = 4096;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::string message;
  TRecordDraft draft;
  const bool added = ParseStartupLine(static_cast<int>(size), line, draft, message);
  const std::string key = draft.Key.Text(), description = draft.Description.Text(), entryName = draft.EntryName.Text();
  const TRecordDraft* const item = added ? &draft : nullptr;
  // A record and a message never come together; a record always has its four fields.
  if (item && (!message.empty() || key.empty() || entryName.empty() || description.empty())) __builtin_trap();
  if (item) {
    for (const char c : key) {
      if (c >= 'A' && c <= 'Z') __builtin_trap();  // keys are lower case
    }
  }
  return 0;
}
