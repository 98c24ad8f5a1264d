#pragma once
// The text of a scan log: a fixed 14-line head (the history page reads lines 1
// and 11 by position, so its shape never changes) followed by one five-line
// block per listed item, then the places the scan could not read. Lines end
// with CR LF, the last one too. Texts are the program's single-byte strings.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "inventory/uCollector.h"
#include "scan/uScanResult.h"

inline constexpr char kLogExtension[] = ".log";
inline constexpr char kLogsFolder[] = "logs";

// The head of a log: the program's title, each database's information text
// under its caption, and the count of items scanned.
struct TScanLogHead {
  std::string AppTitle;  // "Nettlebane " and the product version
  struct TDatabaseLine {
    std::string Caption;  // "BHO module"
    std::string Info;     // "v.46023 (2026-01-01) 12 records."
  };
  std::vector<TDatabaseLine> Databases;
  std::string ItemsScanned;  // the "Items Scanned: " line; empty before any progress
};

// "Items Scanned: 42"; empty for none counted yet.
std::string ItemsScannedLine(std::optional<std::int64_t> scanned);

// The program's databases in log order, each with its information text as loaded now.
std::vector<TScanLogHead::TDatabaseLine> DatabaseLogLines();

// Every line of the log: the head, one block per item (its fields as the item
// field table places them: the heading fields on the first line, then one line
// per line field, then an empty line), then the `unreadPlaces` (registry keys
// or files the scan could not read) under their own heading; none adds nothing.
std::vector<std::string> ScanLogLines(const TScanLogHead& head, const std::vector<TUnitInfo>& items,
                                      const std::vector<std::string>& unreadPlaces = {});

// The text of the log of a scan, CR LF line ends: the head from the title, the
// databases as loaded now and the result's count, then the result's items and
// unread places. The window and the console scanner both write their logs
// through it.
std::string ScanLogText(const std::string& appTitle, const TScanResult& result);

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
