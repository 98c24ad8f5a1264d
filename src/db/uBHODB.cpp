#include "db/uBHODB.h"

#include "db/uDBIndex.h"

TBHODB BHODB;

namespace {
constexpr std::size_t kVerdictColumn = 0;
constexpr std::size_t kClassIdColumn = 2;
constexpr std::size_t kClassIdLength = 36;  // a class identifier without its braces
constexpr std::size_t kDescriptionColumn = 40;
}  // namespace

bool ParseBHOLine(int, std::string_view line, TRecordDraft& record, std::string&) {
  if (line.empty()) return false;
  record.Clear();
  record.Verdict = line[kVerdictColumn];
  // Short lines give what they have: a shorter key, an empty description.
  const std::string_view classId = line.size() > kClassIdColumn ? line.substr(kClassIdColumn, kClassIdLength) : "";
  AssignBracedClassId(record.Key, classId);
  if (line.size() > kDescriptionColumn) record.Description.Assign(line.substr(kDescriptionColumn));
  return true;
}

void TBHODB::LoadFromFile(const std::string& fileName) {
  TBaseDB::LoadFromFile(fileName);
  LoadRecords(fileName, ParseBHOLine);
  OccurrenceIndex();
}
