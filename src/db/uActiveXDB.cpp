#include "db/uActiveXDB.h"

#include "db/uDBIndex.h"
#include "util/uUtils.h"

TActiveXDB ActiveXDB;

std::optional<TVirusItem> ParseActiveXLine(int, std::string_view line, std::string&) {
  if (line.empty()) return std::nullopt;
  const TFieldViews fields = SplitFieldViews('\t', line);
  TVirusItem item;
  // Filled from the class identifier backwards: a line that lacks it keeps an
  // empty record rather than one with a verdict and no key.
  if (fields.size() >= 3) {
    item.Key = BracedClassId(fields[2]);
    item.Verdict = fields[1][0];
    item.Description = fields[0];
    if (fields.size() == 5) {
      item.Description.reserve(fields[0].size() + fields[3].size() + fields[4].size() + 4);
      item.Description.append(" (").append(fields[3]).append(" ").append(fields[4]).append(")");
    }
  }
  return item;
}

void TActiveXDB::LoadFromFile(const std::string& fileName) {
  TBaseDB::LoadFromFile(fileName);
  LoadRecords(fileName, ParseActiveXLine);
  SortedKeys();
}

int TActiveXDB::FindItems(std::string_view classId, TArrViruses& items) const {
  items.clear();
  const TSortedKeyIndex& keys = SortedKeys();
  for (const std::uint32_t index : keys.Equal(classId)) items.push_back(keys.Record(index));
  return static_cast<int>(items.size());
}
