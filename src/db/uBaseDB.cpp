#include "db/uBaseDB.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "db/uDBIndex.h"
#include "db/uMergeJournal.h"
#include "db/uMergeLock.h"
#include "db/uRecordStore.h"
#include "db/uUpdateSignature.h"
#include "util/uUtils.h"

namespace {

TDBMessageHook& MessageHook() {
  static TDBMessageHook hook;
  return hook;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian), and back.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct TCivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

TCivilDate CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// 1899-12-30, day 0 of a date-time value, counted from 1970-01-01.
constexpr std::int64_t kDateTimeEpochOffset = -25569;

// Between two tries to open a container file that exists but would not open.
constexpr auto kDBOpenRetryInterval = std::chrono::milliseconds(10);

bool IsDateTime(double value) { return std::isfinite(value) && value >= kMinDateTime && value < kMaxDateTime; }

TContainerStatus StatusOfRead(const TReadFileResult& read, const std::string& fileName) {
  if (read.error == TFileError::OpenFailed && !FileExists(fileName)) return TContainerStatus::Missing;
  return TContainerStatus::ReadFailed;
}

const TZipEntryInfo* EntryNamed(const TZipDirectory& directory, std::string_view name) {
  for (const TZipEntryInfo& entry : directory.entries) {
    if (entry.name == name) return &entry;  // the first of that name, as TZipReader finds it
  }
  return nullptr;
}

}  // namespace

TDBMessageHook SetDBMessageHook(TDBMessageHook hook) {
  TDBMessageHook previous = std::move(MessageHook());
  MessageHook() = std::move(hook);
  return previous;
}

void ShowDBMessage(const std::string& text) {
  if (MessageHook()) MessageHook()(text);
}

bool IsContentFault(TContainerStatus status) {
  return status == TContainerStatus::BadArchive || status == TContainerStatus::MissingEntry ||
         status == TContainerStatus::TooManyLines;
}

std::optional<double> ParseDecimalText(std::string_view text, char separator) {
  text = TrimControlAndBlank(text);
  std::string plain;  // the number with '.' as separator and no '+' sign, for from_chars
  std::size_t i = 0;
  auto isDigit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') plain += '-';
    ++i;
  }
  std::size_t digits = 0;
  for (; isDigit(i); ++i, ++digits) plain += text[i];
  if (i < text.size() && text[i] == separator) {
    plain += '.';
    for (++i; isDigit(i); ++i, ++digits) plain += text[i];
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    if (!isDigit(i)) return std::nullopt;
    for (; isDigit(i); ++i) plain += text[i];
  }
  if (i != text.size()) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string FormatVersionText(double value) {
  if (value == 0.0) return "0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  std::string text = buffer;
  const std::size_t dot = text.find('.');
  if (dot != std::string::npos) text[dot] = DecimalSeparator();
  return text;
}

double NowDateTime() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  // localtime's static buffer is safe here: loading runs on the main thread only.
  const std::tm* local = std::localtime(&seconds);
  if (local == nullptr) return 0.0;
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::int64_t days =
      DaysFromCivil(local->tm_year + 1900, static_cast<unsigned>(local->tm_mon + 1),
                    static_cast<unsigned>(local->tm_mday)) - kDateTimeEpochOffset;
  const double secondsOfDay = local->tm_hour * 3600.0 + local->tm_min * 60.0 + local->tm_sec + millis / 1000.0;
  return static_cast<double>(days) + secondsOfDay / 86400.0;
}

namespace {

// The archive's record text, whole, and its version.
struct TContainerText {
  TContainerStatus status = TContainerStatus::BadArchive;
  TZipError zipError = TZipError::None;
  TTextBuffer records;
  std::size_t lineCount = 0;
  std::optional<double> version;
};

TContainerText DecodeContainerText(std::string archive) {
  TContainerText content;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size());
  const TZipDirectory directory = ReadZipDirectory(bytes);
  if (!directory.ok()) {
    content.status = TContainerStatus::BadArchive;
    content.zipError = directory.error;
    return content;
  }
  const auto missing = [&](TZipError error) {
    content.status = TContainerStatus::MissingEntry;
    content.zipError = error;
    content.records = {};
    return std::move(content);
  };
  const TZipEntryInfo* const recordsEntry = EntryNamed(directory, kDBRecordsEntry);
  if (recordsEntry == nullptr) return missing(TZipError::EntryMissing);
  // Checked before the buffer is sized from it.
  if (recordsEntry->size > kMaxZipEntrySize) return missing(TZipError::EntryTooLarge);
  content.records = TTextBuffer::OfSize(recordsEntry->size);
  const TZipError recordsError =
      ExtractZipEntryInto(bytes, *recordsEntry, {content.records.data(), content.records.size});
  if (recordsError != TZipError::None) return missing(recordsError);
  const TZipEntryInfo* const versionEntry = EntryNamed(directory, kDBVersionEntry);
  if (versionEntry == nullptr) return missing(TZipError::EntryMissing);
  const TZipData version = ExtractZipEntry(bytes, *versionEntry);
  if (!version.ok()) return missing(version.error);
  content.lineCount = CountLines(content.records.view());
  if (content.lineCount > kMaxDBLines) {
    content.status = TContainerStatus::TooManyLines;
    content.records = {};
    return content;
  }
  content.status = TContainerStatus::Ok;
  const auto value = ParseDecimalText(TBaseDB::NormalizeDecimal(version.data), DecimalSeparator());
  if (value && IsDateTime(*value)) content.version = value;
  return content;
}

// The record text, its number of lines and the version of a container file's
// bytes, as LoadContainer reads them into lines.
TContainerStatus DecodeContainerFile(std::string bytes, TTextBuffer& records, std::size_t& lineCount,
                                     double& version) {
  records = {};
  lineCount = 0;
  // Decoded where it was read: no unscrambled copy ever reaches a disk, and no
  // file name is shared with another load, so loads in other processes (a
  // second window, the console scanner) cannot get in each other's way.
  // Unscrambled in place: a copy would hold the file twice while it inflates.
  XorInPlace(bytes, kDBScrambleKey);
  TContainerText content = DecodeContainerText(std::move(bytes));
  if (content.status != TContainerStatus::Ok) return content.status;
  records = std::move(content.records);
  lineCount = content.lineCount;
  version = content.version ? *content.version : NowDateTime();
  return TContainerStatus::Ok;
}

// Reads a container file whole. A merge in another process that has just put
// the file in place still holds it, with the right to delete, for a moment, and
// on Windows an open that does not share deleting is refused meanwhile: a file
// that is there but would not open is asked for again for a short while.
TReadFileResult ReadContainerFile(const std::string& fileName) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDBOpenPatienceMs);
  for (;;) {
    TReadFileResult file = ReadFileToString(fileName);
    if (file.error != TFileError::OpenFailed || !FileExists(fileName) || std::chrono::steady_clock::now() >= deadline) {
      return file;
    }
    std::this_thread::sleep_for(kDBOpenRetryInterval);
  }
}

TContainerStatus LoadContainerText(const std::string& fileName, TTextBuffer& records, std::size_t& lineCount,
                                   double& version) {
  records = {};
  lineCount = 0;
  TReadFileResult file = ReadContainerFile(fileName);
  if (!file.ok()) return StatusOfRead(file, fileName);
  return DecodeContainerFile(std::move(file.data), records, lineCount, version);
}

// One part of a merge: a container file's lines and version, and the digest of
// the very bytes they came from, for the journal.
struct TMergePart {
  TContainerStatus status = TContainerStatus::Missing;
  std::vector<std::string> lines;
  double version = 0.0;
  TContentDigest digest;
  // An update file's signature over the bytes read. One that is not taken is
  // not decoded: what an unsigned file says is not looked at.
  TUpdateTrust trust = TUpdateTrust::Unchecked;
};

TMergePart ReadMergePart(const std::string& fileName, bool isUpdate) {
  TMergePart part;
  TReadFileResult file = ReadContainerFile(fileName);
  if (!file.ok()) {
    part.status = StatusOfRead(file, fileName);
    return part;
  }
  part.digest = DigestOf(file.data);
  if (isUpdate) {
    part.trust = CheckUpdateSignature(fileName, file.data);
    if (!IsTaken(part.trust)) return part;
  }
  TTextBuffer records;
  std::size_t lineCount = 0;
  part.status = DecodeContainerFile(std::move(file.data), records, lineCount, part.version);
  part.lines = SplitLines(records.view());
  return part;
}

}  // namespace

TContainerContent DecodeContainerArchive(std::string archive) {
  TContainerText text = DecodeContainerText(std::move(archive));
  TContainerContent content;
  content.status = text.status;
  content.zipError = text.zipError;
  content.lines = SplitLines(text.records.view());
  content.version = text.version;
  return content;
}

TContainerBytes EncodeContainer(std::string_view records, std::string_view versionText) {
  TZipWriter writer;
  TContainerBytes result;
  result.error = writer.AddEntry(kDBRecordsEntry, records);
  if (result.error == TZipError::None) result.error = writer.AddEntry(kDBVersionEntry, versionText);
  if (result.error == TZipError::None) result.bytes = XorString(writer.Finish(), kDBScrambleKey);
  return result;
}

// ---------------------------------------------------------------------------

struct TBaseDB::TLookupIndexes {
  std::once_flag occurrenceBuilt;
  TKeyOccurrenceIndex occurrence;
  std::once_flag sortedBuilt;
  TSortedKeyIndex sorted;
  std::once_flag hashedBuilt;
  TKeyHashIndex hashed;
};

TBaseDB::TBaseDB() : FIndexes(std::make_unique<TLookupIndexes>()) {}

TBaseDB::~TBaseDB() { ClearItems(); }

void TBaseDB::LoadFromFile(const std::string& fileName) { FFileName = fileName; }

std::span<const TVirusItem> TBaseDB::ItemList() const noexcept {
  return FStore ? FStore->Records() : std::span<const TVirusItem>();
}

std::size_t TBaseDB::CheckedIndex(int index) const {
  // The one place a list index is checked; out of range raises as a vector's at() does.
  if (index < 0 || static_cast<std::size_t>(index) >= ItemList().size()) {
    throw std::out_of_range("record index " + std::to_string(index) + " out of range");
  }
  return static_cast<std::size_t>(index);
}

void TBaseDB::Reload() {
  if (!ItemList().empty()) FDetached.push_back(std::move(FStore));
  FStore.reset();
  DropIndexes();
  LoadFromFile(FFileName);
}

void TBaseDB::ClearItems() {
  FStore.reset();
  DropIndexes();
}

void TBaseDB::LoadRecords(const std::string& fileName, TDBLineParser parse) {
  ClearItems();
  TTextBuffer text;
  std::size_t lineCount = 0;
  FLoadStatus = LoadContainerText(fileName, text, lineCount, FVersion);
  // One record at most per non-empty line, and a non-empty line takes two bytes
  // or more with its terminator: a text of empty lines reserves little.
  const std::size_t most = std::min(lineCount, text.size / 2 + 1);
  FStore = BuildRecordStore(std::move(text), most, parse, ShowDBMessage);
  // The indexes were dropped by ClearItems and are built after the last record.
}

void TBaseDB::DropIndexes() {
  // Fresh once-flags, so the next lookup indexes the new list.
  FIndexes = std::make_unique<TLookupIndexes>();
}

const TKeyOccurrenceIndex& TBaseDB::OccurrenceIndex() const {
  TLookupIndexes& indexes = *FIndexes;
  std::call_once(indexes.occurrenceBuilt, [&] { indexes.occurrence.Build(ItemList()); });
  return indexes.occurrence;
}

const TSortedKeyIndex& TBaseDB::SortedKeys() const {
  TLookupIndexes& indexes = *FIndexes;
  std::call_once(indexes.sortedBuilt, [&] { indexes.sorted.Build(ItemList()); });
  return indexes.sorted;
}

const TKeyHashIndex& TBaseDB::HashedKeys() const {
  TLookupIndexes& indexes = *FIndexes;
  std::call_once(indexes.hashedBuilt, [&] { indexes.hashed.Build(ItemList()); });
  return indexes.hashed;
}

PVirusItem TBaseDB::FindItem(std::string_view text) const { return OccurrenceIndex().Find(text); }

TContainerStatus TBaseDB::LoadContainer(const std::string& fileName, std::vector<std::string>& lines,
                                        double& version) {
  TTextBuffer records;
  std::size_t lineCount = 0;
  const TContainerStatus status = LoadContainerText(fileName, records, lineCount, version);
  lines = SplitLines(records.view());
  return status;
}

std::string TBaseDB::DateText() const {
  // The date part of a date-time is its whole days counted towards zero, as
  // the format defines times before 1899-12-30 (-1.25 is 1899-12-29 06:00).
  const double whole = IsDateTime(FVersion) ? std::trunc(FVersion) : 0.0;
  const TCivilDate date = CivilFromDays(static_cast<std::int64_t>(whole) + kDateTimeEpochOffset);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%4d-%02u-%02u", static_cast<int>(date.year), date.month, date.day);
  return buffer;
}

std::string TBaseDB::InfoText() const {
  const double whole = IsDateTime(FVersion) ? std::floor(FVersion) : 0.0;
  return "v." + std::to_string(static_cast<std::int64_t>(whole)) + " (" + DateText() + ") " +
         std::to_string(Count()) + " records.";
}

std::string TBaseDB::NormalizeDecimal(std::string text) {
  const bool wantsDot = DecimalSeparator() == '.';
  const std::size_t at = text.find(wantsDot ? ',' : '.');
  if (at != std::string::npos) text[at] = wantsDot ? '.' : ',';
  return text;
}

void RejectUpdates(const std::string& directory, const std::vector<std::string>& files,
                   TRejectedUpdate::TReason reason, std::vector<TRejectedUpdate>* rejected) {
  const char separator = !directory.empty() && directory.back() == '\\' ? '\\' : '/';
  std::string folder = WithTrailingSeparator(directory, separator);
  folder += kRejectedUpdatesFolder;
  folder += separator;
  CreateDirectories(folder);  // a failure shows in the move below
  for (const std::string& file : files) {
    const std::size_t slash = file.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    MoveFileOver(file, folder + name);
    // Its signature goes with it: left behind, it would sign nothing, and the
    // rejected file is kept whole for a look.
    const std::string signature = UpdateSignatureFile(file);
    if (FileExists(signature)) MoveFileOver(signature, UpdateSignatureFile(folder + name));
    if (rejected) rejected->push_back({name, reason});
  }
}

std::optional<std::size_t> TBaseDB::RecordsIn(const std::string& fileName) const {
  if (const std::unique_ptr<TBaseDB> probe = NewEmpty()) {
    probe->LoadFromFile(fileName);
    if (probe->LoadStatus() != TContainerStatus::Ok) return std::nullopt;
    return probe->ItemList().size();
  }
  // The base parses no records: its lines stand for them.
  std::vector<std::string> lines;
  double version = 0.0;
  if (LoadContainer(fileName, lines, version) != TContainerStatus::Ok) return std::nullopt;
  return lines.size();
}

TRollBack RollBackDatabase(const std::string& databaseFile) {
  const std::unique_ptr<TMergeLockHold> lock = LockDatabaseForMerge(databaseFile);
  if (!lock || !RecoverInterruptedMerge(databaseFile)) return TRollBack::Failed;
  const std::string previousName = databaseFile + kDBPreviousSuffix;
  if (!FileExists(previousName)) return TRollBack::NoPrevious;
  TReadFileResult previous = ReadContainerFile(previousName);
  if (!previous.ok()) return TRollBack::PreviousUnreadable;
  const std::string bytes = previous.data;
  TTextBuffer records;
  std::size_t lineCount = 0;
  double version = 0.0;
  if (DecodeContainerFile(std::move(previous.data), records, lineCount, version) != TContainerStatus::Ok) {
    return TRollBack::PreviousUnreadable;
  }
  // As a merge puts a database in place: written whole, then renamed over it.
  const std::string newName = databaseFile + kDBNewFileSuffix;
  if (WriteStringToFile(newName, bytes) != TFileError::None || ReadFileToString(newName).data != bytes) {
    DeleteFileNamed(newName);
    return TRollBack::Failed;
  }
  if (MergeStopsAt(TMergeStep::RollbackWritten)) return TRollBack::Failed;
  if (!MoveFileOverWhenFree(newName, databaseFile, kDBReplacePatienceMs)) {
    DeleteFileNamed(newName);
    return TRollBack::Failed;
  }
  if (MergeStopsAt(TMergeStep::RollbackReplaced)) return TRollBack::Failed;
  DeleteFileNamed(previousName);  // used up; a crash before this only leaves it to be put back again
  return TRollBack::Restored;
}

bool TBaseDB::MergeUpdates(const std::string& directory, const std::string& mask,
                           std::vector<TRejectedUpdate>* rejected) {
  if (FFileName.empty()) return false;
  // Held from before the recovery to after the journal goes: another merge of
  // this file in between would read what this one is replacing or settling.
  const std::unique_ptr<TMergeLockHold> lock = LockDatabaseForMerge(FFileName);
  if (!lock) return false;  // another merge holds it: the updates wait for the next run
  // What a merge interrupted by a crash left behind is settled first, so the
  // update files it already folded in are not folded in again.
  if (!RecoverInterruptedMerge(FFileName)) return false;
  // A new file a merge stopped dead left behind: merges take turns, so no one
  // is writing it now, and whether or not this merge writes one, none stays.
  const std::string newName = FFileName + kDBNewFileSuffix;
  if (FileExists(newName)) DeleteFileNamed(newName);
  const std::vector<std::string> updates = ListMatchingFiles(directory, mask);
  if (updates.empty()) return false;
  // What the database in place holds, for the check of the merged one.
  const std::size_t recordsBefore = RecordsIn(FFileName).value_or(0);

  // The old database first, then the updates; every part begins with an empty line.
  std::string merged;
  std::size_t mergedLines = 0;
  double maxVersion = 0.0;
  double databaseVersion = 0.0;  // the database's own date: 0 for one missing or unreadable
  TMergeJournal journal;  // lists the update files whose content is now in `merged`
  std::vector<std::string> invalid;  // update files that are no container
  std::vector<std::string> older;    // update files dated before the database
  std::vector<std::string> replayed;  // update files whose content was merged before
  std::vector<std::string> unsigned_;    // update files without a signature
  std::vector<std::string> badlySigned;  // update files whose signature does not verify
  // Every update content merged so far, to which this merge's are added as read:
  // the same bytes under two names in one folder merge once too.
  std::vector<TContentDigest> seen = ReadMergeHistory(FFileName);
  for (std::size_t i = 0; i <= updates.size(); ++i) {
    const bool isDatabase = i == 0;
    const std::string& name = isDatabase ? FFileName : updates[i - 1];
    // Each file is read once; its digest is taken from the bytes merged, so
    // the journal cannot describe a file that a download replaced meanwhile.
    const TMergePart part = ReadMergePart(name, !isDatabase);
    const TContainerStatus status = part.status;
    // Checked first: the date and content of a file no trusted key signed are
    // not believed, and it takes the whole merge down with it.
    if (!isDatabase && !IsTaken(part.trust)) {
      (part.trust == TUpdateTrust::Unsigned ? unsigned_ : badlySigned).push_back(name);
      continue;
    }
    // A file dated before the database it would change is an old one served
    // again (or a downgrade): it changes nothing, and is set aside and named.
    // Compared with the database's own date, not with the other updates'.
    if (isDatabase && status == TContainerStatus::Ok) databaseVersion = part.version;
    if (!isDatabase && status == TContainerStatus::Ok && part.version < databaseVersion) {
      older.push_back(name);
      continue;
    }
    if (!isDatabase && status == TContainerStatus::Ok) {
      if (std::find(seen.begin(), seen.end(), part.digest) != seen.end()) {
        replayed.push_back(name);
        continue;
      }
      seen.push_back(part.digest);
    }
    // A database that exists but cannot be read now would be replaced by the
    // updates alone: give up and keep everything for the next run. The same
    // for an update file that cannot be read: it is kept, not merged.
    if (!(status == TContainerStatus::Ok || IsContentFault(status) || status == TContainerStatus::Missing)) {
      if (isDatabase) return false;
      continue;
    }
    mergedLines += 1 + part.lines.size();
    merged += "\r\n";
    for (const std::string& line : part.lines) {
      merged += line;
      merged += "\r\n";
    }
    if (status == TContainerStatus::Ok && part.version > maxVersion) maxVersion = part.version;
    if (!isDatabase && IsContentFault(status)) invalid.push_back(name);
    if (!isDatabase && status != TContainerStatus::Missing) journal.updates.push_back({name, part.digest});
  }
  if (!older.empty()) RejectUpdates(directory, older, TRejectedUpdate::TReason::Older, rejected);
  if (!replayed.empty()) RejectUpdates(directory, replayed, TRejectedUpdate::TReason::Replayed, rejected);
  // A file no trusted key signed is named and set aside, and the database takes
  // none of this merge's files: whoever could slip one in may have held back
  // others, and the signed files wait for the next merge.
  if (!unsigned_.empty() || !badlySigned.empty()) {
    RejectUpdates(directory, unsigned_, TRejectedUpdate::TReason::Unsigned, rejected);
    RejectUpdates(directory, badlySigned, TRejectedUpdate::TReason::BadSignature, rejected);
    return false;
  }
  if (journal.updates.empty() && invalid.empty()) return false;  // nothing newer to merge
  // A file that is no update (cut short, corrupt, foreign) is named, not
  // dropped; and since its records are missing, the database takes none of
  // this merge's, so its date cannot move past the file's.
  if (!invalid.empty()) {
    RejectUpdates(directory, invalid, TRejectedUpdate::TReason::NotADatabase, rejected);
    return false;
  }
  std::vector<std::string> merging;
  for (const TMergeJournal::TEntry& update : journal.updates) merging.push_back(update.file);

  // A database no one could load again is not written; its updates go aside,
  // or every later merge of this database would meet them and fail again.
  if (mergedLines > kMaxDBLines) {
    RejectUpdates(directory, merging, TRejectedUpdate::TReason::TooLarge, rejected);
    return false;
  }

  // Built in memory and written once, scrambled, under the new file's name.
  const TContainerBytes container = EncodeContainer(merged, FormatVersionText(maxVersion));
  // Above the entry cap: the database stays as it is, the updates go aside.
  if (container.error != TZipError::None) {
    RejectUpdates(directory, merging, TRejectedUpdate::TReason::TooLarge, rejected);
    return false;
  }
  const std::string& scrambled = container.bytes;

  // The database in place is kept as the previous generation before anything
  // replaces it: written whole under a temporary name, then renamed.
  const std::string previousName = FFileName + kDBPreviousSuffix;
  const TReadFileResult current = ReadFileToString(FFileName);
  const bool hadDatabase = current.ok();
  if (!hadDatabase && FileExists(FFileName)) return false;
  if (hadDatabase) {
    const std::string previousNew = previousName + kDBNewFileSuffix;
    if (WriteStringToFile(previousNew, current.data) != TFileError::None ||
        ReadFileToString(previousNew).data != current.data || !MoveFileOver(previousNew, previousName)) {
      DeleteFileNamed(previousNew);
      return false;  // without a generation to go back to, nothing is replaced
    }
    if (MergeStopsAt(TMergeStep::PreviousKept)) return false;
  }
  // A merged database must load whole. One that would not is never put in
  // place: its updates go aside, or every later merge would meet them again.
  const auto loadsWhole = [&](const std::string& file) {
    const std::optional<std::size_t> records = RecordsIn(file);
    return records && static_cast<double>(*records) >= kMinMergedRecordShare * static_cast<double>(recordsBefore);
  };

  // The old database is replaced only by a complete new file, and the updates go
  // only once it is in place, so a failure at any point loses nothing.
  // The journal is written before the database is replaced: a crash after the
  // replacement then finds which update files are already inside.
  const std::string journalName = FFileName + kMergeJournalSuffix;
  journal.database = DigestOf(scrambled);
  const bool prepared = WriteStringToFile(newName, scrambled) == TFileError::None &&
                        ReadFileToString(newName).data == scrambled;
  if (prepared && MergeStopsAt(TMergeStep::NewFileWritten)) return false;
  if (prepared && !loadsWhole(newName)) {
    DeleteFileNamed(newName);
    RejectUpdates(directory, merging, TRejectedUpdate::TReason::BrokeDatabase, rejected);
    return false;
  }
  const bool journalled =
      prepared && WriteStringToFile(journalName, FormatMergeJournal(journal)) == TFileError::None;
  if (journalled && MergeStopsAt(TMergeStep::JournalWritten)) return false;
  // A rename: a load in another process meanwhile reads the whole old file or
  // the whole new one. Windows refuses while a load holds the old file open, so
  // it is tried again for a while; refused to the end, nothing has changed yet
  // and the merge gives up cleanly.
  if (!(journalled && MoveFileOverWhenFree(newName, FFileName, kDBReplacePatienceMs))) {
    DeleteFileNamed(journalName);
    DeleteFileNamed(newName);
    return false;
  }
  if (MergeStopsAt(TMergeStep::DatabaseReplaced)) return false;
  // Checked again where it now lies: should the file in place not load whole
  // (changed on its way to the disk, or by another program), the previous
  // generation goes back at once, and the updates go aside.
  if (!loadsWhole(FFileName)) {
    const bool restored =
        hadDatabase ? WriteStringToFile(newName, current.data) == TFileError::None &&
                          MoveFileOverWhenFree(newName, FFileName, kDBReplacePatienceMs)
                    : DeleteFileNamed(FFileName);
    if (!restored) {
      DeleteFileNamed(newName);
      return false;  // the journal stays: the next merge settles it
    }
    if (MergeStopsAt(TMergeStep::RolledBack)) return false;
    DeleteFileNamed(journalName);
    RejectUpdates(directory, merging, TRejectedUpdate::TReason::BrokeDatabase, rejected);
    return false;
  }
  // Recorded before the files go (a crash in between is settled from the journal).
  std::vector<TContentDigest> digests;
  for (const TMergeJournal::TEntry& update : journal.updates) digests.push_back(update.digest);
  bool allSettled = AppendMergeHistory(FFileName, digests);
  for (const TMergeJournal::TEntry& update : journal.updates) {
    // A file downloaded again under this name since it was read (by another
    // process's update run) is not the one merged: it stays for the next merge.
    const TReadFileResult now = ReadFileToString(update.file);
    if (now.ok()) {
      // One that cannot be deleted does not stop the others.
      if (DigestOf(now.data) == update.digest) {
        if (!DeleteFileNamed(update.file)) allSettled = false;
        DeleteFileNamed(UpdateSignatureFile(update.file));  // signs nothing now
      }
    } else if (FileExists(update.file)) {
      allSettled = false;  // unreadable now, it may still be the one merged
    }
    if (&update == &journal.updates.front() && MergeStopsAt(TMergeStep::FirstUpdateDeleted)) return false;
  }
  if (MergeStopsAt(TMergeStep::UpdatesDeleted)) return false;
  // Only now: an update file that could not be deleted stays listed as merged.
  if (allSettled) DeleteFileNamed(journalName);
  return true;
}
