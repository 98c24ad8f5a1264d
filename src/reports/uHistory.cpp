#include "reports/uHistory.h"

#include <algorithm>

#include "describe/uCommentsHtml.h"
#include "inventory/uCollector.h"
#include "reports/uScanLog.h"
#include "util/uUtils.h"

namespace {

constexpr char kMalwareWord[] = "Malware ";
constexpr char kSuspiciousWord[] = "Suspicious ";
constexpr char kLogMask[] = "*.log";
// Lines 1 and 11 are read only from a log of more than this many lines.
constexpr std::size_t kShortLogLines = 10;
constexpr std::size_t kApplicationLine = 0;
constexpr std::size_t kResultLine = 10;
// The log's head is 14 lines; item blocks of five lines follow.
constexpr std::size_t kFirstBlockLine = 14;
constexpr std::size_t kBlockLines = 5;

std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

// Whether a line is a block's status line with that status word ("Threat BHO").
bool IsStatusLine(const std::string& line, TUnitStatus status) {
  const std::string prefix = std::string(UnitStatusNames[status]) + " ";
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string_view kind = std::string_view(line).substr(prefix.size());
  return std::any_of(std::begin(UnitKindNames), std::end(UnitKindNames),
                     [&](const char* name) { return kind == name; });
}

bool IsAnyStatusLine(const std::string& line) {
  for (TUnitStatus status : {usUnknown, usThreat, usSecure, usSuspicious})
    if (IsStatusLine(line, status)) return true;
  return false;
}

// Walks the item blocks while their first lines are status lines.
bool HasBlockWithStatus(const std::vector<std::string>& lines, TUnitStatus status) {
  for (std::size_t at = kFirstBlockLine; at < lines.size() && IsAnyStatusLine(lines[at]); at += kBlockLines)
    if (IsStatusLine(lines[at], status)) return true;
  return false;
}

char MarkerOf(const std::vector<std::string>& lines, std::string_view joined) {
  if (joined.find(kMalwareWord) != std::string_view::npos || HasBlockWithStatus(lines, usThreat))
    return kMarkerThreat;
  if (joined.find(kSuspiciousWord) != std::string_view::npos) return kMarkerSuspicious;
  return kMarkerClean;
}

std::string CaptionOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t extension = std::char_traits<char>::length(kLogExtension);
  if (name.size() >= extension) name.resize(name.size() - extension);
  return name;
}

}  // namespace

char HistoryMarker(std::string_view text) {
  const std::vector<std::string> lines = SplitLines(text);
  return MarkerOf(lines, JoinCrLf(lines));
}

THistoryEntry HistoryEntryOf(const std::string& path, std::string_view text) {
  THistoryEntry entry;
  entry.Caption = CaptionOf(path);
  entry.Path = path;
  const std::vector<std::string> lines = SplitLines(text);
  if (lines.size() > kShortLogLines) {
    entry.Application = lines[kApplicationLine];
    entry.Result = lines[kResultLine];
  }
  entry.Marker = MarkerOf(lines, JoinCrLf(lines));
  return entry;
}

std::vector<THistoryEntry> LoadHistoryEntries(const std::string& folder) {
  std::vector<THistoryEntry> entries;
  for (const std::string& path : ListMatchingFiles(folder, kLogMask)) {
    const TReadFileResult file = ReadFileToString(path);
    // One unreadable log (locked, removed meanwhile, too large) must not hide the others.
    if (!file.ok()) continue;
    entries.push_back(HistoryEntryOf(path, file.data));
  }
  // By the stamp, so the first log of a second comes before its " (2)".
  std::stable_sort(entries.begin(), entries.end(),
                   [](const THistoryEntry& a, const THistoryEntry& b) { return a.Caption < b.Caption; });
  return entries;
}

std::string HistoryLogHtml(std::string_view text) {
  return "<pre>" + HtmlEscape(JoinCrLf(SplitLines(text)));
}
