/*
 * Builds the text of a scan log and writes it to disk. ScanLogText gathers the head (the title,
 * the database lines from DatabaseLogLines and the scanned count), turns the result's unread
 * places into text, lays out every line with ScanLogLines and joins them with JoinLogLines. Each
 * item block follows the item field table, so a field's row there decides whether it goes on the
 * block's first line or on a line of its own. WriteScanLogFile numbers a base name with
 * NumberedLogName and moves a temporary file onto the first free one.
 */
#include "reports/uScanLog.h"

#include <algorithm>
#include <random>

#include "db/uDatabaseSet.h"
#include "reports/uItemFields.h"
#include "util/uStoredText.h"
#include "util/uUtils.h"

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr char kUnreadHeading[] = "Places Not Read:";
constexpr char kItemsScannedPrefix[] = "Items Scanned: ";
// The temporary name carries no ".log" ending: the history never lists it.
constexpr char kTempPrefix[] = "~";
constexpr char kTempExtension[] = ".tmp";

// Item texts come from the inspected system; a line break inside one would
// shift every later line of its block and split it into false blocks.
std::string OneLine(std::string text) {
  // Each CR and each LF becomes one blank, so a value's length is kept and it stays on one line.
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

}  // namespace

std::string ItemsScannedLine(std::optional<std::int64_t> scanned) {
  // An empty optional gives an empty string, and the head still pushes it as a line, so the lines
  // after it keep their positions.
  return scanned ? kItemsScannedPrefix + std::to_string(*scanned) : std::string();
}

std::vector<TScanLogHead::TDatabaseLine> DatabaseLogLines() {
  std::vector<TScanLogHead::TDatabaseLine> lines;
  for (const TDatabaseRow* db : DatabasesInLogOrder()) lines.push_back({db->caption, db->instance().InfoText()});
  return lines;
}

std::vector<std::string> ScanLogLines(const TScanLogHead& head, const std::vector<TUnitInfo>& items,
                                      const std::vector<std::string>& unreadPlaces) {
  // Head lines are pushed even when empty, so its length depends only on the number of databases,
  // and the history can read lines by position.
  std::vector<std::string> lines = {OneLine(head.AppTitle), "", "Database information:", ""};
  for (const TScanLogHead::TDatabaseLine& db : head.Databases)
    lines.push_back("  " + OneLine(db.Caption) + ": " + OneLine(db.Info));
  lines.insert(lines.end(), {"", OneLine(head.ItemsScanned), "", "Found Items:", ""});
  for (const TUnitInfo& item : items) {
    std::string heading;
    for (const TItemField& field : ItemFields()) {
      if (field.log != TLogPlace::Heading) continue;
      // A blank goes between heading fields only. Status "Threat" and kind "BHO" give "Threat
      // BHO", the status line the history recognises.
      if (!heading.empty()) heading += ' ';
      heading += ShownText(field, item);
    }
    // The joined heading is passed through OneLine again, as each field's text is.
    lines.push_back(OneLine(heading));
    for (const TItemField& field : ItemFields())
      if (field.log == TLogPlace::Line) lines.push_back(OneLine(ShownText(field, item)));
    // With the two heading fields and the three line fields of the table (name, file, comments),
    // this empty line closes a block of five lines.
    lines.emplace_back();
  }
  // When every place was read, neither the heading nor its empty lines are written.
  if (!unreadPlaces.empty()) {
    lines.emplace_back(kUnreadHeading);
    lines.emplace_back();
    for (const std::string& place : unreadPlaces) lines.push_back(OneLine(place));
    lines.emplace_back();
  }
  return lines;
}

std::string ScanLogText(const std::string& appTitle, const TScanResult& result) {
  const TScanLogHead head{appTitle, DatabaseLogLines(), ItemsScannedLine(result.Scanned)};
  std::vector<std::string> unread;
  for (const TSkippedPlace& place : result.Unread) unread.push_back(SkippedPlaceText(place));
  return JoinLogLines(ScanLogLines(head, result.Listed, unread));
}

std::string JoinLogLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += kLineEnd;
  }
  return text;
}

std::string TwoDigits(std::uint16_t value) {
  std::string text = std::to_string(value);
  // Values 0 to 9 get a leading zero, so 7 gives "07"; values of two or more digits pass
  // unchanged.
  return value < 10 ? "0" + text : text;
}

std::string MakeLogFileName(const TLogClock& t) {
  return std::to_string(t.Year) + "-" + TwoDigits(t.Month) + "-" + TwoDigits(t.Day) + " [" + TwoDigits(t.Hour) +
         "-" + TwoDigits(t.Minute) + "-" + TwoDigits(t.Second) + "]";
}

std::string NumberedLogName(const std::string& baseName, int number) {
  // Numbers 1 and below give the plain name; 2 gives "name (2)".
  return number <= 1 ? baseName : baseName + " (" + std::to_string(number) + ")";
}

TLogWrite WriteScanLogFile(const std::string& folder, const std::string& baseName, std::string_view text) {
  TLogWrite write;
  // When the folder cannot be created, nothing is written and Path stays empty.
  if (!CreateDirectories(folder)) {
    write.Result = TLogWriteResult::NoFolder;
    return write;
  }
  std::string target;
  // The loop stops at the first name that does not exist yet, trying at most kMaxLogsPerSecond
  // (100) numbers.
  for (int number = 1; number <= kMaxLogsPerSecond && target.empty(); ++number) {
    const std::string candidate = folder + NumberedLogName(baseName, number) + kLogExtension;
    if (!PathExists(candidate)) target = candidate;
  }
  // All 100 names are taken, so no temporary file is made.
  if (target.empty()) {
    write.Result = TLogWriteResult::NoFreeName;
    return write;
  }
  // A random part keeps two program instances writing in the same second off each other's file.
  const std::string temp =
      folder + kTempPrefix + baseName + " " + std::to_string(std::random_device{}()) + kTempExtension;
  // The log is ANSI text on disk; the program's lines are UTF-8.
  if (WriteStringToFile(temp, Utf8ToStoredText(text)) != TFileError::None || !MoveFileOver(temp, target)) {
    // This runs both when the write failed and when the move failed.
    DeleteFileNamed(temp);  // a part written before the failure must not stay behind
    write.Result = TLogWriteResult::WriteFailed;
    return write;
  }
  // Path is set only here, so every failed result leaves it empty.
  write.Result = TLogWriteResult::Written;
  write.Path = target;
  return write;
}
