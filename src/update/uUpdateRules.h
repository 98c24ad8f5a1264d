#pragma once
// The rules an update run applies to what the servers send: which names may
// become files in "updates\", how the list and the announcement are read, and
// the HTML fragments of the update log, with every server text escaped.
// Everything a server sends is hostile input.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/uBaseDB.h"

// Longest update file name accepted. Real names are short ("startup-46100.db1");
// the bound keeps "updates\" + name well inside the 260 characters of a path.
inline constexpr std::size_t kMaxUpdateFileName = 100;
// Largest list answer read. A list names a handful of files; a longer answer is
// not a list.
inline constexpr std::size_t kMaxUpdateListBytes = 64 * 1024;

// True only for a plain file name that stays inside the updates folder: letters,
// digits, "-", "_", "." and no leading dot, at most kMaxUpdateFileName characters,
// the extension of a database's update files (.db1 to .db5, any case), and a stem that is no device name (CON,
// PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$).
bool IsPlainUpdateFileName(std::string_view name);

// The lines of a list answer, sorted into names to fetch and lines refused.
struct TUpdateList {
  std::vector<std::string> files;     // in answer order
  std::vector<std::string> rejected;  // non-blank lines that are no plain update file name
  bool empty() const noexcept { return files.empty() && rejected.empty(); }
};
// Blank lines are no names and are skipped; an answer of only blanks and line
// ends gives an empty list ("no updates").
TUpdateList ParseUpdateList(std::string_view body);

// A new-version announcement: exactly five lines.
struct TAnnouncement {
  std::string version;      // "1.5.0.1" from "1501"; a shorter first line as it is
  std::string releaseDate;  // line 2
  std::string address;      // line 4
};
std::optional<TAnnouncement> ParseAnnouncement(std::string_view body);

// The update log's fragments; texts from a server are escaped.
std::string LogCheckingNewVersion();
std::string LogLatestVersion();
std::vector<std::string> LogAnnouncement(const TAnnouncement& announcement);
std::string LogCheckingUpdates();
std::string LogUpdatesNotFound();
std::string LogFileSaved(std::string_view name);
std::string LogFileRefused(std::string_view name);
// An update file the merge refused and moved into updates\rejected\: not a
// database, too large to merge with its database, or dated before it.
std::string LogFileRejected(std::string_view name, TRejectedUpdate::TReason reason);
std::string LogError(int statusCode, std::string_view reason);
std::string LogCompleted(std::string_view dateTime);
std::string LogMergeDeferred();
// The text of the Yes/No question about an announcement.
std::string AnnouncementQuestion(const TAnnouncement& announcement);

// The update page: every fragment followed by "<br>" and CR LF, inside the page frame.
std::string UpdateLogPage(const std::vector<std::string>& entries);
// The page's text for a console: markup removed, character references decoded,
// one line per entry.
std::string UpdateLogPlainText(std::string_view fragment);
