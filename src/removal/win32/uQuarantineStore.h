#pragma once
// The quarantine folder on disk: taking a copy of what a removal will destroy,
// listing the entries and putting one back. Every entry is sealed with this
// machine's quarantine key (removal/uQuarantineSeal.h, uQuarantineKey.h); a
// restore refuses an entry whose seal does not hold. The folders the writer
// makes, and the program's own quarantine folder, are given the
// administrators' access list (util/win32/uAdminOnlyAccess.h).
#include <cstdint>
#include <string>
#include <vector>

#include "inventory/uCollector.h"
#include "removal/uQuarantine.h"
#include "removal/uQuarantineSeal.h"
#include "removal/win32/uQuarantineKey.h"

// "quarantine\" beside the program.
std::string ProgramQuarantineDir();

// Bytes the quarantine folder holds now (every file below it).
std::uint64_t QuarantineSize(const std::string& dir);

// Builds one entry. Files are saved as they are added; the seal and then the
// manifest are written by Commit, and an entry dropped before it is deleted
// again, so a failed copy leaves nothing behind. The folder with the new entry
// never holds more than capBytes: a step that would go beyond fails and says
// so. Without a usable quarantine key (made at the first entry of the machine;
// administrators only) nothing can be sealed, and every step fails saying why.
class TQuarantineWriter {
public:
  TQuarantineWriter(std::string dir, std::string removal, const TUnitInfo& item,
                    std::uint64_t capBytes = kMaxQuarantineBytes,
                    const TQuarantineKeyPlace& keyPlace = MachineQuarantineKeyPlace());
  ~TQuarantineWriter();
  TQuarantineWriter(const TQuarantineWriter&) = delete;
  TQuarantineWriter& operator=(const TQuarantineWriter&) = delete;

  // Keys are read in the item's registry view and put back in it.
  // A key with its whole subtree; a key that does not exist saves nothing.
  // False when a key of it cannot be read whole.
  bool SaveKeyTree(TRegRoot root, const std::string& path);
  // One value of a key; a missing key or value saves nothing.
  bool SaveValue(TRegRoot root, const std::string& path, const std::string& name);
  // A file's bytes, scrambled; a missing file saves nothing. `path` is the one
  // this process opens the file by (an item's path mapped for its registry
  // view, see util/uViewPath.h); the manifest keeps it and a restore writes
  // the file back there. The quarantine folder is the program's own, so the
  // process that restores has the bitness of the one that saved, and an entry
  // an earlier build saved by the registered path still names its file.
  bool SaveFile(const std::string& path);
  // Writes the seal, then the manifest. From then on the entry stays.
  bool Commit();

  // Why the last step failed.
  const std::string& Error() const noexcept { return error_; }
  const std::string& Id() const noexcept { return entry_.Id; }

private:
  bool Fail(std::string text);
  // Whether `bytes` more still fit under the cap; fails with the reason when not.
  bool Fits(std::uint64_t bytes);

  std::string dir_;
  TRegView view_;  // the item's: every key is saved from it
  TQuarantineKey key_;
  std::string folder_;  // the entry's folder, with a trailing backslash; empty when it could not be made
  TQuarantineEntry entry_;
  // Each saved file's tag, taken from the bytes written, never read back: a
  // file changed in the folder meanwhile is not sealed as ours.
  std::vector<TSealedFile> sealed_;
  bool committed_ = false;
  std::uint64_t capBytes_;
  std::uint64_t usedBytes_ = 0;  // the folder before this entry, plus what this entry wrote
  std::string error_;
};

// Every readable entry, ordered by id, each with what checking its seal found
// (an entry that does not verify is listed too, marked so); `problems`
// receives one line per entry folder whose manifest could not be read.
std::vector<TListedEntry> ListQuarantine(const std::string& dir, std::vector<std::string>* problems = nullptr,
                                         const TQuarantineKeyPlace& keyPlace = MachineQuarantineKeyPlace());

// Puts an entry back: its files (never over an existing file of other
// content), then its keys and values, exactly; then marks it restored and
// seals it again. An entry whose seal does not hold (forged, changed, sealed
// under another machine's key, made before entries were sealed) is refused
// before anything is written, the error naming it and saying why. False with
// the reason when something could not be put back (what could, stays back).
bool RestoreQuarantine(const std::string& dir, const std::string& id, std::string& error,
                       const TQuarantineKeyPlace& keyPlace = MachineQuarantineKeyPlace());

// Deletes an entry's folder for good (restored or not, sealed or not). Only a
// folder holding a manifest is an entry; anything else is refused with the reason.
bool DeleteQuarantine(const std::string& dir, const std::string& id, std::string& error);
