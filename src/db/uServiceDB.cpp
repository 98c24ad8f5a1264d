#include "db/uServiceDB.h"

#include "db/uDBIndex.h"

TServiceDB ServiceDB;

bool ParseServiceLine(int lineNumber, std::string_view line, TRecordDraft& record, std::string& message) {
  if (line.empty()) return false;
  std::array<std::string_view, 4> fields;
  if (SplitRecordFields('\t', line, fields) < 4) {
    message = std::to_string(lineNumber);
    return false;
  }
  record.Clear();
  record.EntryName.Assign(fields[0]);
  record.Verdict = fields[1][0];
  record.Key.Assign(fields[2]);
  record.Description.Assign(fields[3]);
  return true;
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
    if (index < best && Occurs(serviceName, keys.Record(index)->EntryName())) best = index;
  }
  return best == UINT32_MAX ? nullptr : keys.Record(best);
}
