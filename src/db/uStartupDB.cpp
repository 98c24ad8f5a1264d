#include "db/uStartupDB.h"

#include "db/uDBIndex.h"
#include "util/uText.h"
#include "util/uUtils.h"

TStartupDB StartupDB;

std::optional<TVirusItem> ParseStartupLine(int lineNumber, std::string_view line, std::string& message) {
  if (TrimControlAndBlank(line).empty()) return std::nullopt;
  std::vector<std::string> fields = SplitString('\t', line);
  if (fields.size() < 4) return std::nullopt;
  // Empty fields vanish, so a missing value name shifts the file name into the
  // verdict's place; that is what this message catches.
  if (fields[1].size() != 1) {
    message = std::to_string(lineNumber) + ", " + std::string(line);
    return std::nullopt;
  }
  TVirusItem item;
  item.Key = LowerCaseAscii(fields[2]);
  item.Verdict = fields[1][0];
  item.Description = std::move(fields[3]);
  item.EntryName = std::move(fields[0]);
  return item;
}

void TStartupDB::LoadFromFile(const std::string& fileName) {
  TBaseDB::LoadFromFile(fileName);
  LoadRecords(fileName, ParseStartupLine);
  SortedKeys();
}

int TStartupDB::FindItems(std::string_view entryName, std::string_view fileName, TArrViruses& items) const {
  items.clear();
  const TSortedKeyIndex& keys = SortedKeys();
  for (const std::uint32_t index : keys.Equal(fileName)) {
    const PVirusItem item = keys.Record(index);
    if (Occurs(item->EntryName, entryName) || Occurs(entryName, item->EntryName)) items.push_back(item);
  }
  return static_cast<int>(items.size());
}
