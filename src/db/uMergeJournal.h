#pragma once
// Makes merging update files repeatable after a crash. Before a merge replaces
// the database file it writes a journal beside it: the digest of the new
// database file and, for each update file folded in, its name and the digest
// of its content. The journal goes once the update files are deleted. A merge
// that finds a journal left behind knows whether the database in place already
// holds those updates (its digest is the journal's): then the update files
// still there with the same content are deleted, not merged a second time.
// Otherwise the crash came before the replacement and the files are merged as
// usual. Nothing is added twice and nothing is lost.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The journal is the database file's name followed by this.
inline constexpr char kMergeJournalSuffix[] = ".merged";
// Most update files one journal lists; far more than a run ever downloads, and
// a bound on what a damaged journal can make the reader allocate.
inline constexpr std::size_t kMaxJournalEntries = 10000;

struct TContentDigest {
  std::uint64_t hash = 0;  // 64-bit FNV-1a: detects a changed file, not an attacker
  std::uint64_t size = 0;
  bool operator==(const TContentDigest&) const = default;
};
TContentDigest DigestOf(std::string_view bytes);

struct TMergeJournal {
  TContentDigest database;  // the merged database file as written
  struct TEntry {
    std::string file;
    TContentDigest digest;
  };
  std::vector<TEntry> updates;
};
std::string FormatMergeJournal(const TMergeJournal& journal);
// Nothing for a damaged or foreign text; never reads past the text.
std::optional<TMergeJournal> ParseMergeJournal(std::string_view text);

// The digests of the update files merged into a database, oldest first: a
// file whose content is among them was merged before, under whatever name, and
// is not merged again. Kept beside the database under its name followed by
// this, at most kMaxMergeHistory entries (the oldest go first).
inline constexpr char kMergeHistorySuffix[] = ".history";
inline constexpr std::size_t kMaxMergeHistory = 4096;
// Empty for a missing or damaged history: it then only forgets, it never refuses.
std::vector<TContentDigest> ReadMergeHistory(const std::string& databaseFile);
std::vector<TContentDigest> ParseMergeHistory(std::string_view text);
std::string FormatMergeHistory(const std::vector<TContentDigest>& digests);
// Adds digests to the history and writes it whole, through a temporary name;
// false when it could not be written.
bool AppendMergeHistory(const std::string& databaseFile, const std::vector<TContentDigest>& merged);

// Finishes what an interrupted merge of this database left: records the update
// files already inside the database in place in its history, deletes them,
// then the journal. True when no
// journal is left (none was there, or it was settled); false when a file it
// lists could not be deleted, in which case nothing may be merged now.
bool RecoverInterruptedMerge(const std::string& databaseFile);

// The moments of a merge at which a test can stop it dead, as a crash would.
enum class TMergeStep {
  PreviousKept,      // the database's previous generation written beside it
  NewFileWritten,
  JournalWritten,
  DatabaseReplaced,
  RolledBack,        // a merged database that did not load replaced by the previous one again
  FirstUpdateDeleted,
  UpdatesDeleted,
  RollbackWritten,   // RollBackDatabase: the previous generation written under the new file's name
  RollbackReplaced,  // RollBackDatabase: the database replaced, the previous generation not yet deleted
};
// When the hook answers true the merge returns false at once, leaving every file
// as it is. Tests only; an empty hook (the default) never stops a merge.
using TMergeStopHook = std::function<bool(TMergeStep)>;
void SetMergeStopHook(TMergeStopHook hook);
bool MergeStopsAt(TMergeStep step);
