#pragma once
// The part the five signature databases share: the scrambled ZIP container,
// the record list, the version and its texts, and merging update files.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/uRecordDraft.h"
#include "db/uVirusItem.h"
#include "zip/uZip.h"

class TKeyHashIndex;
class TKeyOccurrenceIndex;
class TRecordStore;
class TSortedKeyIndex;


// Every byte of a database file is the byte of its ZIP archive XOR this key, for
// reading and writing all five files. Third-party tools must use the same value.
inline constexpr std::uint8_t kDBScrambleKey = 0xB3;

// A merged database is written under this suffix first and replaces the old
// file only once complete. One name per database is enough: merges of one
// database file take turns (see uMergeLock.h), and a file a crashed merge left
// under it is overwritten by the next.
inline constexpr char kDBNewFileSuffix[] = ".new";

// The database as it was before the last merge that rewrote it: one
// generation, kept beside it under its name followed by this. A merged
// database that does not load whole is replaced by it at once, and
// RollBackDatabase puts it back by hand.
inline constexpr char kDBPreviousSuffix[] = ".previous";
// A merge only adds lines, so a merged database must hold at least the records
// the database held before. One that loads with fewer than this share of them
// (or not at all) is taken for broken: the updates that made it are set aside
// and the database stays, or is put back, as it was.
inline constexpr double kMinMergedRecordShare = 0.9;

// Where a merge moves the update files it refuses, a folder inside theirs: kept
// for a look, and out of the way of every later merge, which a refused file
// left in place would fail again and again.
inline constexpr char kRejectedUpdatesFolder[] = "rejected";

// An update file a merge refused and moved aside.
struct TRejectedUpdate {
  enum class TReason {
    NotADatabase,  // not a readable container (corrupt, cut short, foreign)
    TooLarge,      // with the database and the other updates, past the line or size cap
    Older,         // dated before the database it would change: an old file served again
    Replayed,      // its content was merged into the database before, under whatever name
    Unsigned,      // no signature beside it (see uUpdateSignature.h)
    BadSignature,  // its signature is not a trusted key's over its bytes
    BrokeDatabase,  // the database merged with it did not load whole; the previous one stays or is back
  };
  std::string name;  // its name in the updates folder, without the folder
  TReason reason;
};

// Moves update files (full names) aside into directory + kRejectedUpdatesFolder,
// each with its signature file, and lists them under the reason. One that
// cannot be moved stays (and is met again by the next merge), but it is still
// reported.
void RejectUpdates(const std::string& directory, const std::vector<std::string>& files,
                   TRejectedUpdate::TReason reason, std::vector<TRejectedUpdate>* rejected);

// Puts the previous generation of a database file back in its place (see
// kDBPreviousSuffix), taking the database's merge lock and settling an
// interrupted merge first. The generation is used up: a second call finds none.
// The merged files' digests stay in the history, so the same files are not
// merged again by the next update: the publisher must send new ones.
enum class TRollBack {
  Restored,
  NoPrevious,          // no previous generation beside it
  PreviousUnreadable,  // the previous generation is no readable database: left as it is
  Failed,              // the lock could not be had, or a file could not be written or replaced
};
TRollBack RollBackDatabase(const std::string& databaseFile);

// How long a load keeps asking for a database file that is there but will not
// open. A merge in another process holds the file it has just put in place for
// a moment, and on Windows a reader is refused meanwhile; a file locked for good
// still fails, this much later.
inline constexpr int kDBOpenPatienceMs = 2000;

// How long a merge keeps trying to put the new file in place of the old while
// the old one is held open. On Windows a file open in another process (a scan
// loading that database) cannot be replaced; a load holds it only for one read.
inline constexpr int kDBReplacePatienceMs = 5000;

// Most lines a container may hold. Databases hold about a hundred thousand
// records; every line may cost a record, so this bounds what a hostile "DB"
// entry of short lines (cheap to compress) can make the loader allocate.
inline constexpr std::size_t kMaxDBLines = 1000000;

inline constexpr char kDBRecordsEntry[] = "DB";
inline constexpr char kDBVersionEntry[] = "ver";

// Date-time values: days since 1899-12-30, fraction = time of day. Versions
// outside years 1 to 9999 are not dates and are refused like text.
inline constexpr double kMinDateTime = -693593.0;  // 0001-01-01
inline constexpr double kMaxDateTime = 2958466.0;  // 10000-01-01, exclusive

// Loading messages (a malformed startup or service line). The program shows
// each in a modal message box; tools and tests collect them. The default hook
// drops them. Loading runs on the main thread, so the hook does too.
using TDBMessageHook = std::function<void(const std::string& text)>;
// Installs a hook (an empty one restores the default) and returns the previous.
TDBMessageHook SetDBMessageHook(TDBMessageHook hook);
void ShowDBMessage(const std::string& text);

// What became of one container file.
enum class TContainerStatus {
  Ok,
  Missing,       // no such file
  ReadFailed,    // exists but could not be read (locked, I/O error, above the size cap)
  BadArchive,    // not an archive after unscrambling (wrong key, foreign or corrupt file)
  MissingEntry,  // an archive without a readable "DB" or "ver" entry
  TooManyLines,  // a "DB" text of more than kMaxDBLines lines
};
// True when the file's content, not the machine, is at fault.
bool IsContentFault(TContainerStatus status);

// The lines and version of an archive already unscrambled, without touching a file.
struct TContainerContent {
  TContainerStatus status = TContainerStatus::BadArchive;
  TZipError zipError = TZipError::None;
  std::vector<std::string> lines;
  std::optional<double> version;  // nothing when "ver" is not a valid date-time
};
TContainerContent DecodeContainerArchive(std::string archive);

// The scrambled container file for a record text and version text.
struct TContainerBytes {
  TZipError error = TZipError::None;
  std::string bytes;
};
TContainerBytes EncodeContainer(std::string_view records, std::string_view versionText);

// Reads a number: blanks around it, optional sign, digits, at most one decimal
// separator (the one given), optional fraction and decimal exponent.
std::optional<double> ParseDecimalText(std::string_view text, char separator);
// A date-time as decimal text: shortest form of at most 15 significant digits
// with the user's decimal separator; 0 gives "0".
std::string FormatVersionText(double value);
// The current local date and time as a date-time value.
double NowDateTime();

// "{" + id + "}": how the record formats that store a class identifier
// without braces make their key.
inline void AssignBracedClassId(TDraftText& key, std::string_view id) { key.Assign("{", id, "}"); }

class TBaseDB {
public:
  TBaseDB();
  virtual ~TBaseDB();
  TBaseDB(const TBaseDB&) = delete;
  TBaseDB& operator=(const TBaseDB&) = delete;

  // The base version only remembers the name; each database overrides it to
  // load and parse, calling this first.
  virtual void LoadFromFile(const std::string& fileName);
  // A new, empty database of the same kind (its records parsed the same way);
  // nothing for the base, which parses no records.
  virtual std::unique_ptr<TBaseDB> NewEmpty() const { return nullptr; }
  // Loads the same file again. Records of the previous load are detached, not
  // released, so pointers held from an earlier scan stay valid.
  virtual void Reload();
  // Releases every record of the current list.
  void ClearItems();

  int Count() const noexcept { return static_cast<int>(ItemList().size()); }
  PVirusItem Items(int index) const { return &ItemList()[CheckedIndex(index)]; }
  const std::string& FileName() const noexcept { return FFileName; }
  double Version() const noexcept { return FVersion; }
  // What became of the container file at the last load.
  TContainerStatus LoadStatus() const noexcept { return FLoadStatus; }
  // The current list, in load order.
  std::span<const TVirusItem> ItemList() const noexcept;

  // Reads one container file into lines and a version. Never fails outward: on
  // any fault the lines stay empty and the version unchanged; the status says why.
  // Decoded in memory, no file written: any number of processes may load at once,
  // also beside a merge of the same file.
  static TContainerStatus LoadContainer(const std::string& fileName, std::vector<std::string>& lines,
                                        double& version);

  std::string DateText() const;
  std::string InfoText() const;
  // Puts the user's decimal separator in place of the first other one.
  static std::string NormalizeDecimal(std::string text);

  // Folds the update files in the directory that match the mask into the
  // database file; true when the file was rewritten. The records in memory stay
  // as they are: the caller reloads after a true result. Holds the database's
  // merge lock throughout (false, nothing touched, when it cannot be had); the
  // file is replaced in one step, so a load meanwhile reads the old or the new.
  // All or nothing: an update file that is not a valid container is moved to
  // directory + kRejectedUpdatesFolder and nothing is merged (the valid ones
  // wait for the next merge; the database and its date stay); updates that
  // together pass the caps are all moved there. Each one moved is added to
  // `rejected` when given. The database it replaces is kept as its previous
  // generation (kDBPreviousSuffix); a merged database that does not load whole
  // (kMinMergedRecordShare) never replaces it, or is replaced by it again at
  // once, and its updates are moved aside.
  bool MergeUpdates(const std::string& directory, const std::string& mask,
                    std::vector<TRejectedUpdate>* rejected = nullptr);
  // The records a database file of this kind holds, read into a database of its
  // own (this one's records stay); nothing when it does not load.
  std::optional<std::size_t> RecordsIn(const std::string& fileName) const;

  // The first record, in list order, whose non-empty key occurs in the text.
  PVirusItem FindItem(std::string_view text) const;

protected:
  // For the derived LoadFromFile: empties the list, reads the container into
  // FVersion and lines and appends a record for each line the parser accepts.
  void LoadRecords(const std::string& fileName, TDBLineParser parse);
  // The lookup indexes over the current list, each built on first use; the
  // derived LoadFromFile asks for the ones it needs so they are built at load.
  const TKeyOccurrenceIndex& OccurrenceIndex() const;
  const TSortedKeyIndex& SortedKeys() const;
  const TKeyHashIndex& HashedKeys() const;

  double FVersion = 0.0;

private:
  struct TLookupIndexes;
  void DropIndexes();
  std::size_t CheckedIndex(int index) const;

  // The records of the current load with the text they live in, complete before
  // any lookup sees them and never changed after, so no record moves.
  std::unique_ptr<TRecordStore> FStore;
  // Stores of earlier loads, kept alive for callers that still hold their
  // records.
  std::vector<std::unique_ptr<TRecordStore>> FDetached;
  std::string FFileName;
  TContainerStatus FLoadStatus = TContainerStatus::Missing;
  // Replaced whenever the list changes. An index not built at load may be built
  // by the scan thread on first use, hence the once-flags inside.
  std::unique_ptr<TLookupIndexes> FIndexes;
};
