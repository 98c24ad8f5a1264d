#include "db/uActiveXDB.h"

#include "db/uDBIndex.h"

TActiveXDB ActiveXDB;

bool ParseActiveXLine(int, std::string_view line, TRecordDraft& record, std::string&) {
  if (line.empty()) return false;
  std::array<std::string_view, 5> fields;
  const std::size_t count = SplitRecordFields('\t', line, fields);
  record.Clear();
  // Filled from the class identifier backwards: a line that lacks it keeps an
  // empty record rather than one with a verdict and no key.
  if (count >= 3) {
    AssignBracedClassId(record.Key, fields[2]);
    record.Verdict = fields[1][0];
    if (count == 5) {
      record.Description.Assign(fields[0], " (", fields[3], " ", fields[4], ")");
    } else {
      record.Description.Assign(fields[0]);
    }
  }
  return true;
}

void TActiveXDB::LoadFromFile(const std::string& fileName) {
  TBaseDB::LoadFromFile(fileName);
  LoadRecords(fileName, ParseActiveXLine);
  HashedKeys();
}

int TActiveXDB::FindItems(std::string_view classId, TArrViruses& items) const {
  items.clear();
  HashedKeys().ForEachEqual(classId, [&](PVirusItem item) { items.push_back(item); });
  return static_cast<int>(items.size());
}
