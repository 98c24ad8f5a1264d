#pragma once
// The text of a scan log: a fixed 14-line head (the history page reads lines 1
// and 11 by position, so its shape never changes) followed by one five-line
// block per listed item, then the places the scan could not read. Lines end
// with CR LF, the last one too. Texts are the program's single-byte strings.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/uCollector.h"

inline constexpr char kLogExtension[] = ".log";
inline constexpr char kLogsFolder[] = "logs";

// What the window shows when the scan ends, in the words the log copies.
struct TScanLogHead {
  std::string AppTitle;  // "Nettlebane " and the product version
  // The database information texts ("v.46023 (2026-01-01) 12 records.").
  std::string BHOInfo, ActiveXInfo, StartupInfo, IEInfo, ServiceInfo;
  std::string ItemsScanned;  // the last "Items Scanned: " line; empty before any progress
};

// One row of the results list as the log writes it.
struct TScanLogRow {
  std::string StatusKind;  // line a: "Threat BHO"
  std::string Name;        // line b
  std::string FileName;    // line c: the item record's file
  std::string Comments;    // line d: the Comments column (the file when there is no description)
};

TScanLogRow ScanLogRowOf(const TUnitInfo& item);

// Every line of the log. `unreadPlaces` (registry keys or files the scan could
// not read) follow the blocks under their own heading; none adds nothing.
std::vector<std::string> ScanLogLines(const TScanLogHead& head, const std::vector<TScanLogRow>& rows,
                                      const std::vector<std::string>& unreadPlaces = {});

// The lines joined, each ended by CR LF.
std::string JoinLogLines(const std::vector<std::string>& lines);

// 7 -> "07", 10 -> "10".
std::string TwoDigits(std::uint16_t value);

struct TLogClock {
  std::uint16_t Year, Month, Day, Hour, Minute, Second;
};

// "YYYY-MM-DD [hh-mm-ss]": the year without leading zeros, the rest two digits.
std::string MakeLogFileName(const TLogClock& time);

// The name of the n-th log written in the same second: the plain name for the
// first, then " (2)", " (3)" ... appended, so no log replaces another and the
// Date / Time column still starts with the stamp.
std::string NumberedLogName(const std::string& baseName, int number);

// Highest number NumberedLogName is asked for before writing gives up: far more
// scans than can end in one second, and a bound on the names tried.
inline constexpr int kMaxLogsPerSecond = 100;

enum class TLogWriteResult { Written, NoFolder, NoFreeName, WriteFailed };

struct TLogWrite {
  TLogWriteResult Result = TLogWriteResult::WriteFailed;
  std::string Path;  // the log's path when written
};

// Creates `folder` (and missing parents), writes `text` under a temporary name
// in it and renames that into the first free NumberedLogName + ".log", so a
// crash or a full disk never leaves a half-written file under a log's name and
// a second log of the same second never replaces the first. `folder` ends
// with a path separator.
TLogWrite WriteScanLogFile(const std::string& folder, const std::string& baseName, std::string_view text);
