#include "db/uServiceDB.h"

#include "db/uDBIndex.h"
#include "util/uUtils.h"

TServiceDB ServiceDB;

std::optional<TVirusItem> ParseServiceLine(int lineNumber, std::string_view line, std::string& message) {
  if (line.empty()) return std::nullopt;
  const TFieldViews fields = SplitFieldViews('\t', line);
  if (fields.size() < 4) {
    message = std::to_string(lineNumber);
    return std::nullopt;
  }
  TVirusItem item;
  item.EntryName = fields[0];
  item.Verdict = fields[1][0];
  item.Key = fields[2];
  item.Description = fields[3];
  return item;
}

void TServiceDB::LoadFromFile(const std::string& fileName) {
  TBaseDB::LoadFromFile(fileName);
  LoadRecords(fileName, ParseServiceLine);
  SortedKeys();
}

PVirusItem TServiceDB::FindService(std::string_view fileName, std::string_view serviceName) const {
  if (fileName.empty() || serviceName.empty()) return nullptr;
  const TSortedKeyIndex& keys = SortedKeys();
  // The run of keys with this prefix is ordered by key, not by list position:
  // the earliest matching record is the one with the smallest number.
  std::uint32_t best = UINT32_MAX;
  for (const std::uint32_t index : keys.WithPrefix(fileName)) {
    if (index < best && Occurs(serviceName, keys.Record(index)->EntryName)) best = index;
  }
  return best == UINT32_MAX ? nullptr : keys.Record(best);
}
