// A record text loaded the way a database loads it: each record is written
// over its own line. The first byte picks the record format; every record must
// read what its line gives when parsed alone from an untouched copy.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "db/uActiveXDB.h"
#include "db/uBHODB.h"
#include "db/uIEButtonDB.h"
#include "db/uRecordStore.h"
#include "db/uServiceDB.h"
#include "db/uStartupDB.h"
#include "util/uUtils.h"

// Texts of a few hundred lines find every shape; longer ones only slow the search.
constexpr std::size_t kMaxInput = 1 << 14;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  constexpr TDBLineParser kParsers[] = {ParseStartupLine, ParseBHOLine, ParseActiveXLine, ParseIEButtonLine,
                                        ParseServiceLine};
  const TDBLineParser parse = kParsers[data[0] % std::size(kParsers)];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  TTextBuffer buffer = TTextBuffer::OfSize(text.size());
  std::copy(text.begin(), text.end(), buffer.data());
  const auto store = BuildRecordStore(std::move(buffer), text.size() + 1, parse, [](const std::string&) {});

  std::size_t index = 0;
  int lineNumber = 0;
  for (const std::string& line : SplitLines(text)) {
    TRecordDraft draft;
    std::string message;
    if (!parse(lineNumber++, line, draft, message)) continue;
    if (index >= store->Records().size()) __builtin_trap();
    const TVirusItem& record = store->Records()[index++];
    if (record.Key() != draft.Key.Text() || record.Verdict != draft.Verdict ||
        record.Description() != draft.Description.Text() || record.EntryName() != draft.EntryName.Text()) {
      __builtin_trap();
    }
  }
  if (index != store->Records().size()) __builtin_trap();
  return 0;
}
