/*
 * Writes and reads the two texts a merge keeps beside a database. The journal holds a magic line,
 * the new database's digest, then one digest and file name per update. The history holds a magic
 * line, then one digest per merged update. A digest is a 64-bit FNV-1a hash plus the byte count,
 * written as hex, a blank, then decimal. RecoverInterruptedMerge combines both after a crash.
 */
#include "db/uMergeJournal.h"

#include <charconv>

#include "db/uUpdateSignature.h"
#include "util/uUtils.h"

namespace {

constexpr std::string_view kJournalMagic = "nbmerge 1";
constexpr std::string_view kHistoryMagic = "nbmerged 1";

// A function-local static, so the hook exists before any merge asks for it; it starts empty.
TMergeStopHook& StopHook() {
  static TMergeStopHook hook;
  return hook;
}

std::string DigestText(const TContentDigest& digest) {
  // The widest text is 16 hex digits, a blank and 20 decimal digits, 37 bytes.
  char buffer[48];
  const auto hashEnd = std::to_chars(buffer, buffer + sizeof buffer, digest.hash, 16).ptr;
  *hashEnd = ' ';
  const auto sizeEnd = std::to_chars(hashEnd + 1, buffer + sizeof buffer, digest.size).ptr;
  return std::string(buffer, sizeEnd);
}

// "<hash hex> <size>" at the start of the text; the rest after one blank.
std::optional<TContentDigest> ParseDigest(std::string_view& text) {
  TContentDigest digest;
  const char* end = text.data() + text.size();
  auto [afterHash, e1] = std::from_chars(text.data(), end, digest.hash, 16);
  // Refused unless a blank follows the hash: "1f" alone or "1f\t9" gives nothing.
  if (e1 != std::errc() || afterHash == end || *afterHash != ' ') return std::nullopt;
  auto [afterSize, e2] = std::from_chars(afterHash + 1, end, digest.size);
  if (e2 != std::errc()) return std::nullopt;
  // Leaves the text after the size: empty for a history line, " name" for a journal line.
  text.remove_prefix(static_cast<std::size_t>(afterSize - text.data()));
  return digest;
}

}  // namespace

TContentDigest DigestOf(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return {hash, bytes.size()};
}

std::string FormatMergeJournal(const TMergeJournal& journal) {
  std::string text(kJournalMagic);
  text += "\r\n" + DigestText(journal.database) + "\r\n";
  for (const auto& entry : journal.updates) text += DigestText(entry.digest) + " " + entry.file + "\r\n";
  return text;
}

std::optional<TMergeJournal> ParseMergeJournal(std::string_view text) {
  const std::vector<std::string> lines = SplitLines(text);
  // The update lines number lines.size() - 2; size < 2 is tested first, so the subtraction cannot
  // wrap.
  if (lines.size() < 2 || lines[0] != kJournalMagic || lines.size() - 2 > kMaxJournalEntries) return std::nullopt;
  TMergeJournal journal;
  std::string_view line = lines[1];
  const auto database = ParseDigest(line);
  if (!database || !line.empty()) return std::nullopt;
  journal.database = *database;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    line = lines[i];
    const auto digest = ParseDigest(line);
    // A blank and at least one character of file name must follow the digest.
    if (!digest || line.size() < 2 || line[0] != ' ') return std::nullopt;
    journal.updates.push_back({std::string(line.substr(1)), *digest});
  }
  return journal;
}

std::string FormatMergeHistory(const std::vector<TContentDigest>& digests) {
  std::string text(kHistoryMagic);
  text += "\r\n";
  // Only the newest kMaxMergeHistory survive: of 4100 digests, the first 4 are dropped.
  const std::size_t first = digests.size() > kMaxMergeHistory ? digests.size() - kMaxMergeHistory : 0;
  for (std::size_t i = first; i < digests.size(); ++i) text += DigestText(digests[i]) + "\r\n";
  return text;
}

std::vector<TContentDigest> ParseMergeHistory(std::string_view text) {
  const std::vector<std::string> lines = SplitLines(text);
  // An oversized or damaged history yields nothing rather than part of it.
  if (lines.empty() || lines[0] != kHistoryMagic || lines.size() - 1 > kMaxMergeHistory) return {};
  std::vector<TContentDigest> digests;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    const auto digest = ParseDigest(line);
    if (!digest || !line.empty()) return {};
    digests.push_back(*digest);
  }
  return digests;
}

std::vector<TContentDigest> ReadMergeHistory(const std::string& databaseFile) {
  const TReadFileResult text = ReadFileToString(databaseFile + kMergeHistorySuffix);
  return text.ok() ? ParseMergeHistory(text.data) : std::vector<TContentDigest>();
}

bool AppendMergeHistory(const std::string& databaseFile, const std::vector<TContentDigest>& merged) {
  std::vector<TContentDigest> history = ReadMergeHistory(databaseFile);
  history.insert(history.end(), merged.begin(), merged.end());
  const std::string name = databaseFile + kMergeHistorySuffix;
  const std::string temp = name + ".new";
  // The history file is replaced only after the whole new text was written under the .new name.
  return WriteStringToFile(temp, FormatMergeHistory(history)) == TFileError::None && MoveFileOver(temp, name);
}

bool RecoverInterruptedMerge(const std::string& databaseFile) {
  const std::string journalName = databaseFile + kMergeJournalSuffix;
  const TReadFileResult journalText = ReadFileToString(journalName);
  // No readable journal is fine when there is none, but a journal that exists and cannot be read
  // blocks merging.
  if (!journalText.ok()) return !FileExists(journalName);
  const auto journal = ParseMergeJournal(journalText.data);
  const TReadFileResult database = ReadFileToString(databaseFile);
  // Only when the database in place is the one the journal describes are the
  // listed updates inside it; a damaged journal proves nothing and is dropped.
  if (journal && database.ok() && DigestOf(database.data) == journal->database) {
    // Recorded first: deleted but not recorded, a file served again would merge again.
    std::vector<TContentDigest> merged;
    for (const auto& entry : journal->updates) merged.push_back(entry.digest);
    // Returns before anything is deleted, so the journal stays and recovery can run again.
    if (!AppendMergeHistory(databaseFile, merged)) return false;
    for (const auto& entry : journal->updates) {
      const TReadFileResult update = ReadFileToString(entry.file);
      // A file of that name with other content is a new download: it stays.
      if (update.ok() && DigestOf(update.data) == entry.digest) {
        if (!DeleteFileNamed(entry.file)) return false;  // still there and already merged: the journal must stay
        // The update's signature file goes with it; the result of this deletion does not affect
        // the answer.
        DeleteFileNamed(UpdateSignatureFile(entry.file));
      }
    }
  }
  // Also reached for a damaged journal or one describing another database: then only the journal
  // is deleted.
  return DeleteFileNamed(journalName);
}

void SetMergeStopHook(TMergeStopHook hook) { StopHook() = std::move(hook); }

// An empty hook never stops a merge, and the hook is called only when set.
bool MergeStopsAt(TMergeStep step) { return StopHook() && StopHook()(step); }
