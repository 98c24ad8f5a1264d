/*
 * Picks process ids out of a listed set of processes by comparing file name parts with ASCII case
 * ignored, and also by image path when a full path is given. Both ProcessesNamed and ProcessOfFile
 * filter through ProcessNameMatches, so every id they return has an equal file name part.
 */
#include "removal/uProcessMatch.h"

#include "util/uCommandLine.h"
#include "util/uText.h"

bool ProcessNameMatches(std::string_view processName, std::string_view target) {
  const std::string name = ExtractFileNamePart(processName);
  // An empty name part matches nothing, not even an empty target.
  return !name.empty() && EqualsIgnoringAsciiCase(name, ExtractFileNamePart(target));
}

std::vector<std::uint32_t> ProcessesNamed(const std::vector<TProcessEntry>& processes, std::string_view fileName,
                                          bool firstOnly) {
  std::vector<std::uint32_t> ids;
  for (const TProcessEntry& process : processes) {
    if (!ProcessNameMatches(process.Name, fileName)) continue;
    ids.push_back(process.Id);
    if (firstOnly) break;
  }
  return ids;
}

std::uint32_t ProcessOfFile(const std::vector<TProcessEntry>& processes, std::string_view filePath) {
  // A bare file name gives no folder to compare: the name decides.
  const bool hasFolder = ExtractFileNamePart(filePath).size() != filePath.size();
  for (const TProcessEntry& process : processes) {
    if (!ProcessNameMatches(process.Name, filePath)) continue;
    if (hasFolder && !process.ImagePath.empty() && !EqualsIgnoringAsciiCase(process.ImagePath, filePath)) continue;
    return process.Id;
  }
  return 0;
}
