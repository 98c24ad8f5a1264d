#include "reports/uHistory.h"

#include <algorithm>

#include "describe/uCommentsHtml.h"
#include "inventory/uCollector.h"
#include "reports/uScanLog.h"
#include "util/uStoredText.h"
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

// The lines of a text as views into it, cut as SplitLines cuts them (CR, LF or
// CR LF end a line); no line is copied.
std::vector<std::string_view> LineViews(std::string_view text) {
  // One pass over the bytes: find_first_of with a set calls memchr once per
  // byte and character of the set, which made this the history's slowest step.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c != '\r' && c != '\n') continue;
    lines.push_back(text.substr(start, at - start));
    if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    start = at + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The status of a block's status line ("Threat BHO"); -1 for any other line.
int StatusOfLine(std::string_view line) {
  for (int status = usUnknown; status <= usSuspicious; ++status) {
    const std::string_view word = UnitStatusNames[status];
    if (line.size() <= word.size() || line.substr(0, word.size()) != word || line[word.size()] != ' ') continue;
    const std::string_view kind = line.substr(word.size() + 1);
    for (const char* name : UnitKindNames)
      if (kind == name) return status;
  }
  return -1;
}

// Walks the item blocks while their first lines are status lines.
bool HasBlockWithStatus(const std::vector<std::string_view>& lines, TUnitStatus wanted) {
  for (std::size_t at = kFirstBlockLine; at < lines.size(); at += kBlockLines) {
    const int status = StatusOfLine(lines[at]);
    if (status < 0) break;
    if (status == wanted) return true;
  }
  return false;
}

// The words are searched in the file's own text: joining its lines with CR LF
// changes only line ends, and neither word holds a line-end character.
bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

char MarkerOf(const std::vector<std::string_view>& lines, std::string_view text) {
  if (Contains(text, kMalwareWord) || HasBlockWithStatus(lines, usThreat)) return kMarkerThreat;
  if (Contains(text, kSuspiciousWord)) return kMarkerSuspicious;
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

char HistoryMarker(std::string_view text) { return MarkerOf(LineViews(text), text); }

THistoryEntry HistoryEntryOf(const std::string& path, std::string_view text) {
  THistoryEntry entry;
  entry.Caption = CaptionOf(path);
  entry.Path = path;
  const std::vector<std::string_view> lines = LineViews(text);
  if (lines.size() > kShortLogLines) {
    entry.Application = lines[kApplicationLine];
    entry.Result = lines[kResultLine];
  }
  entry.Marker = MarkerOf(lines, text);
  return entry;
}

std::vector<THistoryEntry> LoadHistoryEntries(const std::string& folder) {
  std::vector<THistoryEntry> entries;
  for (const std::string& path : ListMatchingFiles(folder, kLogMask)) {
    const TReadFileResult file = ReadFileToString(path, kMaxLogBytes);
    // One unreadable log (locked, removed meanwhile, too large) must not hide the others.
    if (!file.ok()) continue;
    entries.push_back(HistoryEntryOf(path, StoredTextToUtf8(file.data)));
  }
  // By the stamp, so the first log of a second comes before its " (2)".
  std::stable_sort(entries.begin(), entries.end(),
                   [](const THistoryEntry& a, const THistoryEntry& b) { return a.Caption < b.Caption; });
  return entries;
}

std::string HistoryLogHtml(std::string_view text) {
  return "<pre>" + HtmlEscape(JoinCrLf(SplitLines(text)));
}
