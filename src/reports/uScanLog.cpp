#include "reports/uScanLog.h"

#include <algorithm>
#include <random>

#include "util/uStoredText.h"
#include "util/uUtils.h"

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr char kUnreadHeading[] = "Places Not Read:";
// The temporary name carries no ".log" ending: the history never lists it.
constexpr char kTempPrefix[] = "~";
constexpr char kTempExtension[] = ".tmp";

// Item texts come from the inspected system; a line break inside one would
// shift every later line of its block and split it into false blocks.
std::string OneLine(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

}  // namespace

TScanLogRow ScanLogRowOf(const TUnitInfo& item) {
  const char* status = UnitStatusNames[item.Status < 4 ? item.Status : 0];
  const char* kind = UnitKindNames[item.Kind < 4 ? item.Kind : 0];
  return {std::string(status) + " " + kind, item.Name, item.FileName,
          item.Description.empty() ? item.FileName : item.Description};
}

std::vector<std::string> ScanLogLines(const TScanLogHead& head, const std::vector<TScanLogRow>& rows,
                                      const std::vector<std::string>& unreadPlaces) {
  std::vector<std::string> lines = {
      OneLine(head.AppTitle),
      "",
      "Database information:",
      "",
      "  BHO module: " + OneLine(head.BHOInfo),
      "  ActiveX module: " + OneLine(head.ActiveXInfo),
      "  Startup module: " + OneLine(head.StartupInfo),
      "  IE plugin module: " + OneLine(head.IEInfo),
      "  Service module: " + OneLine(head.ServiceInfo),
      "",
      OneLine(head.ItemsScanned),
      "",
      "Found Items:",
      "",
  };
  for (const TScanLogRow& row : rows) {
    lines.push_back(OneLine(row.StatusKind));
    lines.push_back(OneLine(row.Name));
    lines.push_back(OneLine(row.FileName));
    lines.push_back(OneLine(row.Comments));
    lines.emplace_back();
  }
  if (!unreadPlaces.empty()) {
    lines.emplace_back(kUnreadHeading);
    lines.emplace_back();
    for (const std::string& place : unreadPlaces) lines.push_back(OneLine(place));
    lines.emplace_back();
  }
  return lines;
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
  return value < 10 ? "0" + text : text;
}

std::string MakeLogFileName(const TLogClock& t) {
  return std::to_string(t.Year) + "-" + TwoDigits(t.Month) + "-" + TwoDigits(t.Day) + " [" + TwoDigits(t.Hour) +
         "-" + TwoDigits(t.Minute) + "-" + TwoDigits(t.Second) + "]";
}

std::string NumberedLogName(const std::string& baseName, int number) {
  return number <= 1 ? baseName : baseName + " (" + std::to_string(number) + ")";
}

TLogWrite WriteScanLogFile(const std::string& folder, const std::string& baseName, std::string_view text) {
  TLogWrite write;
  if (!CreateDirectories(folder)) {
    write.Result = TLogWriteResult::NoFolder;
    return write;
  }
  std::string target;
  for (int number = 1; number <= kMaxLogsPerSecond && target.empty(); ++number) {
    const std::string candidate = folder + NumberedLogName(baseName, number) + kLogExtension;
    if (!PathExists(candidate)) target = candidate;
  }
  if (target.empty()) {
    write.Result = TLogWriteResult::NoFreeName;
    return write;
  }
  // A random part keeps two program instances writing in the same second off each other's file.
  const std::string temp =
      folder + kTempPrefix + baseName + " " + std::to_string(std::random_device{}()) + kTempExtension;
  // The log is ANSI text on disk; the program's lines are UTF-8.
  if (WriteStringToFile(temp, Utf8ToStoredText(text)) != TFileError::None || !MoveFileOver(temp, target)) {
    DeleteFileNamed(temp);  // a part written before the failure must not stay behind
    write.Result = TLogWriteResult::WriteFailed;
    return write;
  }
  write.Result = TLogWriteResult::Written;
  write.Path = target;
  return write;
}
