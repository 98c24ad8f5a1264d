/*
 * Parses toolbar-button lines (description, verdict, class identifier) and loads them into the
 * global IEButtonDB.
 */
#include "db/uIEButtonDB.h"

#include "db/uDBIndex.h"

TIEButtonDB IEButtonDB;

bool ParseIEButtonLine(int, std::string_view line, TRecordDraft& record, std::string&) {
  if (line.empty()) return false;
  std::array<std::string_view, 3> fields;
  if (SplitRecordFields('\t', line, fields) < 3) return false;
  record.Clear();
  AssignBracedClassId(record.Key, fields[2]);
  // SplitRecordFields drops empty pieces, so fields[1] has a first letter.
  record.Verdict = fields[1][0];
  record.Description.Assign(fields[0]);
  return true;
}

void TIEButtonDB::LoadFromFile(const std::string& fileName) {
  TBaseDB::LoadFromFile(fileName);
  LoadRecords(fileName, ParseIEButtonLine);
  OccurrenceIndex();
}
