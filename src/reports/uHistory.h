#pragma once
// The history of scan logs: one entry per log file in the logs folder, with the
// two lines the history list shows and a marker that colours its row, and the
// page that shows a log's text. Logs are read as untrusted text: item names in
// them come from the inspected system.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Markers of a log: threats, suspicious items, neither.
inline constexpr char kMarkerThreat = 'X';
inline constexpr char kMarkerSuspicious = 'S';
inline constexpr char kMarkerClean = 'L';

// Largest log the history reads. A scan of ten thousand items writes about 2 MB;
// a larger file in the folder is not one of ours, and reading it whole at every
// start-up would only stall the window.
inline constexpr std::size_t kMaxLogBytes = 16u * 1024u * 1024u;

struct THistoryEntry {
  std::string Caption;      // the file name without ".log": the log's date and time
  std::string Application;  // line 1 when the log has more than 10 lines, else empty
  std::string Result;       // line 11 likewise
  std::string Path;         // the file's full path
  char Marker = kMarkerClean;
};

// "X" when the text contains "Malware " or one of its item blocks has the status
// line "Threat <kind>"; otherwise "S" when it contains "Suspicious "; otherwise "L".
// The searches are case-sensitive and include the trailing blank.
char HistoryMarker(std::string_view text);

// The entry of a log from its path and contents.
THistoryEntry HistoryEntryOf(const std::string& path, std::string_view text);

// The entries of the "*.log" regular files of a folder (ending with a separator),
// in the order of their captions, which for these names is the order they were
// written in. A file
// that cannot be read is left out; the others are still listed.
std::vector<THistoryEntry> LoadHistoryEntries(const std::string& folder);

// The HTML page that shows a log's text as written: "<pre>" and the text with
// markup characters escaped, its lines joined with CR LF.
std::string HistoryLogHtml(std::string_view text);
