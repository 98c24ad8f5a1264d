/*
 * Memoizes existence and version strings per asked path for one scan. It also maps an item's file
 * name into its registry view before asking, so each file is read once.
 */
#include "inventory/uFileFacts.h"

#include <utility>

// An answer is kept only once the source has given it: a question that raised
// is asked again next time.
bool TFileFactsCache::FileExists(const std::string& fileName) {
  auto known = exists_.find(fileName);
  // A false answer is stored too, so a missing file reaches the source once.
  if (known == exists_.end()) known = exists_.emplace(fileName, source_.FileExists(fileName)).first;
  return known->second;
}

bool TFileFactsCache::ReadVersionStrings(const std::string& fileName, TFileVersionStrings& strings) {
  auto known = versions_.find(fileName);
  if (known == versions_.end()) {
    TVersion version;
    // A file without version information is remembered as not found, and later calls return false
    // unread.
    version.found = source_.ReadVersionStrings(fileName, version.strings);
    known = versions_.emplace(fileName, std::move(version)).first;
  }
  if (!known->second.found) return false;
  strings = known->second.strings;
  return true;
}

void TFileFactsCache::Clear() {
  exists_.clear();
  versions_.clear();
}

std::string ItemFileInView(IFileFacts& files, std::string_view fileName, const TUnitInfo& item) {
  return FileInView(fileName, item.View, files.PathSystem());
}

void ApplyServerVersionStrings(IFileFacts& files, const std::string& fileName, TUnitInfo& item) {
  const std::string file = ItemFileInView(files, fileName, item);
  TFileVersionStrings strings;
  // Existence is asked first, so a stale path never reaches the costlier version read. On either
  // failure Company and Description keep their values.
  if (!files.FileExists(file) || !files.ReadVersionStrings(file, strings)) return;
  item.Company = std::move(strings.CompanyName);
  item.Description = std::move(strings.FileDescription);
}
