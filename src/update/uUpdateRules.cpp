/*
 * Turns server answers into checked data and builds the update log's HTML fragments. Names from a
 * list answer pass through IsPlainUpdateFileName, which checks the stem with IsDeviceName;
 * ParseUpdateList sorts lines into files to fetch and refused lines, and ParseAnnouncement reads a
 * five-line answer. The Log functions run every server text through HtmlEscape before it enters
 * markup, UpdateLogPage wraps the fragments in the page frame, and UpdateLogPlainText turns a
 * fragment back into console text.
 */
#include "update/uUpdateRules.h"

#include <array>

#include "db/uDatabaseSet.h"
#include "describe/uCommentsHtml.h"
#include "http/uWebAddress.h"
#include "util/uText.h"
#include "util/uUtils.h"

namespace {

// The comparison ignores case, so "nul", "Con" and "conout$" all match; the stem must equal a
// device name, not merely start with one.
bool IsDeviceName(std::string_view stem) {
  static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : kPlain) {
    if (EqualsIgnoringAsciiCase(stem, device)) return true;
  }
  // COM1 ... COM9 and LPT1 ... LPT9 (and COM0/LPT0, which some systems reserve too).
  if (stem.size() == 4 &&
      (EqualsIgnoringAsciiCase(stem.substr(0, 3), "COM") || EqualsIgnoringAsciiCase(stem.substr(0, 3), "LPT")) &&
      stem[3] >= '0' && stem[3] <= '9') {
    // Only four-character stems get here: "com3" and "LPT0" match, while "COM10" (five characters)
    // and "COMX" do not.
    return true;
  }
  return false;
}

}  // namespace

bool IsPlainUpdateFileName(std::string_view name) {
  if (name.empty() || name.size() > kMaxUpdateFileName || name.front() == '.') return false;
  for (const char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_' || c == '.';
    if (!allowed) return false;
  }
  // The extension of a database's update files (".db1"), after at least one character of stem.
  const std::size_t dot = name.rfind('.');
  // A name without a dot has no extension and is refused; for "startup-46100.db1" the last dot
  // leaves "db1" for DatabaseOfUpdateExtension.
  if (dot == std::string_view::npos || dot == 0) return false;
  if (!DatabaseOfUpdateExtension(name.substr(dot + 1))) return false;
  // Windows takes "NUL.db1" and "nul.x.db1" for the device: the stem ends at the first dot.
  const std::string_view stem = name.substr(0, name.find('.'));
  return !IsDeviceName(stem);
}

TUpdateList ParseUpdateList(std::string_view body) {
  TUpdateList list;
  // The cut is made before splitting, so the last line kept from an oversized answer may be part
  // of a longer line; it is judged like any other.
  if (body.size() > kMaxUpdateListBytes) body = body.substr(0, kMaxUpdateListBytes);
  for (std::string& line : SplitLines(body)) {
    // Lines that trim to nothing go into neither vector, which is why an answer of only blanks
    // gives an empty list.
    if (TrimControlAndBlank(line).empty()) continue;
    if (IsPlainUpdateFileName(line)) {
      list.files.push_back(std::move(line));
    } else {
      list.rejected.push_back(std::move(line));
    }
  }
  return list;
}

std::optional<TAnnouncement> ParseAnnouncement(std::string_view body) {
  const std::vector<std::string> lines = SplitLines(body);
  // Any other count, even one extra trailing line, means no announcement; the run then logs that
  // the latest version is installed.
  if (lines.size() != 5) return std::nullopt;
  TAnnouncement announcement;
  const std::string& version = lines[0];
  if (version.size() >= 4) {
    announcement.version = {version[0], '.', version[1], '.', version[2], '.', version[3]};
  } else {
    announcement.version = version;
  }
  announcement.releaseDate = lines[1];
  // The third and fifth lines are not read here; they only count toward the five.
  announcement.address = lines[3];
  return announcement;
}

std::string LogCheckingNewVersion() { return "Checking new version..."; }

std::string LogLatestVersion() { return "<br><b><font color=#0067CE>You have latest version.</font></b>"; }

std::vector<std::string> LogAnnouncement(const TAnnouncement& announcement) {
  // The address is escaped once, and the same text serves as the href and as the visible text, so
  // a quote in it cannot end the attribute.
  const std::string address = HtmlEscape(announcement.address);
  // Only a web address becomes a link; anything else shows as text.
  const std::string link = IsWebAddress(announcement.address)
                               ? "Link for download: <a href=\"" + address + "\">" + address + "</a></font></b>"
                               : "Link for download: " + address + "</font></b>";
  // The first fragment opens the bold green font and only the link fragment closes it, so the
  // three must be logged together and in this order.
  return {
      "<br><b><font color=green>New version has been found: Nettlebane " + HtmlEscape(announcement.version),
      "Released: " + HtmlEscape(announcement.releaseDate),
      link,
  };
}

std::string LogCheckingUpdates() { return "<br>Checking updates for database..."; }

std::string LogUpdatesNotFound() { return "<br><b><font color=#0067CE>Updates not found.</font></b>"; }

std::string LogFileSaved(std::string_view name) {
  return "<br><b><font color=#0067CE>" + HtmlEscape(name) + "</font></b>";
}

std::string LogFileRefused(std::string_view name) {
  return "<br><b><font color=red>Not an update file name, skipped: " + HtmlEscape(name) + "</font></b>";
}

std::string LogFileRejected(std::string_view name, TRejectedUpdate::TReason reason) {
  // Reasons without a branch below keep this default text; each later if overwrites why, and at
  // most one of them can match.
  const char* why = "Not a valid update file";
  if (reason == TRejectedUpdate::TReason::TooLarge) why = "Too large to merge with its database";
  if (reason == TRejectedUpdate::TReason::Older) why = "Older than its database";
  if (reason == TRejectedUpdate::TReason::Replayed) why = "Already merged into its database";
  if (reason == TRejectedUpdate::TReason::Unsigned) why = "Not signed by the update service";
  if (reason == TRejectedUpdate::TReason::BrokeDatabase) {
    why = "The database merged with it did not load, the previous one is kept";
  }
  if (reason == TRejectedUpdate::TReason::BadSignature) {
    why = "Signature does not match (the file was changed or signed by an unknown key)";
  }
  return std::string("<br><b><font color=red>") + why + ", moved to updates\\rejected\\: " + HtmlEscape(name) +
         "</font></b>";
}

std::string LogError(int statusCode, std::string_view reason) {
  return "<br><b><font color=red>Error " + std::to_string(statusCode) + " : " + HtmlEscape(reason) +
         "</font></b>";
}

std::string LogCompleted(std::string_view dateTime) {
  return "<br><b><font color=#0067CE>Updating completed : " + HtmlEscape(dateTime) + "</font></b>";
}

std::string LogMergeDeferred() {
  return "<br><b><font color=#0067CE>A scan is running: the updates are merged when it ends.</font></b>";
}

// Plain text for the Yes/No question, so nothing is escaped; two carriage returns separate the
// version, the address and the question.
std::string AnnouncementQuestion(const TAnnouncement& announcement) {
  return "New version has been found: Nettlebane v" + announcement.version + "\r\r" + announcement.address +
         "\r\rDo you want to download it now?";
}

std::string UpdateLogPage(const std::vector<std::string>& entries) {
  std::string page(kPagePrefix);
  for (const std::string& entry : entries) {
    page += entry;
    page += "<br>\r\n";
  }
  page += kPageSuffix;
  return page;
}

std::string UpdateLogPlainText(std::string_view fragment) {
  std::string text;
  // inTag skips everything from '<' through the next '>', so tags vanish without leaving spaces; a
  // '<' that is never closed drops the rest of the fragment.
  bool inTag = false;
  for (std::size_t i = 0; i < fragment.size(); ++i) {
    const char c = fragment[i];
    if (inTag) {
      if (c == '>') inTag = false;
      continue;
    }
    if (c == '<') {
      // "<br>" at the start of a fragment is the blank line before it.
      if (fragment.substr(i, 4) == "<br>" && i == 0) text += "\n";
      inTag = true;
      continue;
    }
    if (c == '&') {
      static constexpr std::array<std::pair<std::string_view, char>, 5> kReferences = {
          {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}}};
      bool decoded = false;
      for (const auto& [reference, plain] : kReferences) {
        if (fragment.substr(i, reference.size()) == reference) {
          text += plain;
          // The loop's ++i adds the last step: for "&amp;" (five characters) i moves four here and
          // the next pass starts just after the ';'.
          i += reference.size() - 1;
          decoded = true;
          break;
        }
      }
      // An '&' that starts none of the five references is copied as it is, so "&nbsp;" stays
      // literal.
      if (decoded) continue;
    }
    text += c;
  }
  return text;
}
