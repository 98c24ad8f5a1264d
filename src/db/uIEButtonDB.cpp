#include "db/uIEButtonDB.h"

#include "db/uDBIndex.h"
#include "util/uUtils.h"

TIEButtonDB IEButtonDB;

std::optional<TVirusItem> ParseIEButtonLine(int, std::string_view line, std::string&) {
  if (line.empty()) return std::nullopt;
  const TFieldViews fields = SplitFieldViews('\t', line);
  if (fields.size() < 3) return std::nullopt;
  TVirusItem item;
  item.Key = BracedClassId(fields[2]);
  item.Verdict = fields[1][0];
  item.Description = fields[0];
  return item;
}

void TIEButtonDB::LoadFromFile(const std::string& fileName) {
  TBaseDB::LoadFromFile(fileName);
  LoadRecords(fileName, ParseIEButtonLine);
  OccurrenceIndex();
}
