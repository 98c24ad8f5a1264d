#pragma once
// The lookups as plain walks of the record list, first record to last. They
// define the answers; the indexes of the database classes must give the same.
// Kept for the differential tests and the benchmarks.
#include <string_view>

#include "db/uBaseDB.h"
#include "db/uDBIndex.h"

inline PVirusItem LinearFindItem(TRecordList list, std::string_view text) {
  for (const TVirusItem& record : list) {
    const PVirusItem item = &record;
    if (Occurs(item->Key(), text)) return item;
  }
  return nullptr;
}

inline TArrViruses LinearStartupFindItems(TRecordList list, std::string_view entryName,
                                          std::string_view fileName) {
  TArrViruses items;
  for (const TVirusItem& record : list) {
    const PVirusItem item = &record;
    if (item->Key() == fileName && (Occurs(item->EntryName(), entryName) || Occurs(entryName, item->EntryName()))) {
      items.push_back(item);
    }
  }
  return items;
}

inline TArrViruses LinearActiveXFindItems(TRecordList list, std::string_view classId) {
  TArrViruses items;
  for (const TVirusItem& record : list) {
    const PVirusItem item = &record;
    if (item->Key() == classId) items.push_back(item);
  }
  return items;
}

inline PVirusItem LinearFindService(TRecordList list, std::string_view fileName, std::string_view serviceName) {
  for (const TVirusItem& record : list) {
    const PVirusItem item = &record;
    if (Occurs(fileName, item->Key()) && item->Key().starts_with(fileName) && Occurs(serviceName, item->EntryName())) {
      return item;
    }
  }
  return nullptr;
}
