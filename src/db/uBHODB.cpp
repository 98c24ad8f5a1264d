#include "db/uBHODB.h"

#include "db/uDBIndex.h"

TBHODB BHODB;

namespace {
constexpr std::size_t kVerdictColumn = 0;
constexpr std::size_t kClassIdColumn = 2;
constexpr std::size_t kClassIdLength = 36;  // a class identifier without its braces
constexpr std::size_t kDescriptionColumn = 40;
}  // namespace

std::optional<TVirusItem> ParseBHOLine(int, std::string_view line, std::string&) {
  if (line.empty()) return std::nullopt;
  TVirusItem item;
  item.Verdict = line[kVerdictColumn];
  // Short lines give what they have: a shorter key, an empty description.
  const std::string_view classId = line.size() > kClassIdColumn ? line.substr(kClassIdColumn, kClassIdLength) : "";
  item.Key = BracedClassId(classId);
  if (line.size() > kDescriptionColumn) item.Description = line.substr(kDescriptionColumn);
  return item;
}

void TBHODB::LoadFromFile(const std::string& fileName) {
  TBaseDB::LoadFromFile(fileName);
  LoadRecords(fileName, ParseBHOLine);
  OccurrenceIndex();
}
