/*
 * Loads startup records and finds those kept for a file name, looking them up through a hashed
 * index on the lower-cased file name field.
 */
#include "db/uStartupDB.h"

#include "db/uDBIndex.h"
#include "util/uUtils.h"

TStartupDB StartupDB;

bool ParseStartupLine(int lineNumber, std::string_view line, TRecordDraft& record, std::string& message) {
  // Blank lines and lines with fewer than four fields are dropped without a message.
  if (TrimControlAndBlank(line).empty()) return false;
  std::array<std::string_view, 4> fields;
  if (SplitRecordFields('\t', line, fields) < 4) return false;
  // Empty fields vanish, so a missing value name shifts the file name into the
  // verdict's place; that is what this message catches.
  if (fields[1].size() != 1) {
    message = std::to_string(lineNumber) + ", " + std::string(line);
    return false;
  }
  record.Clear();
  // The key is lower-cased, so a lookup matches only when it passes a lower-case file name.
  record.Key.AssignLowerCased(fields[2]);
  record.Verdict = fields[1][0];
  record.Description.Assign(fields[3]);
  record.EntryName.Assign(fields[0]);
  return true;
}

void TStartupDB::LoadFromFile(const std::string& fileName) {
  TBaseDB::LoadFromFile(fileName);
  LoadRecords(fileName, ParseStartupLine);
  // HashedKeys is called at load for its effect, before any lookup uses it.
  HashedKeys();
}

// Clears items first, so the returned count covers only this call's matches.
int TStartupDB::FindItems(std::string_view entryName, std::string_view fileName, TArrViruses& items) const {
  items.clear();
  HashedKeys().ForEachEqual(fileName, [&](PVirusItem item) {
    if (Occurs(item->EntryName(), entryName) || Occurs(entryName, item->EntryName())) items.push_back(item);
  });
  return static_cast<int>(items.size());
}

int TStartupDB::FindFileItems(std::string_view fileName, TArrViruses& items) const {
  items.clear();
  HashedKeys().ForEachEqual(fileName, [&](PVirusItem item) { items.push_back(item); });
  return static_cast<int>(items.size());
}
