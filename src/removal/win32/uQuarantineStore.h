#pragma once
// The quarantine folder on disk: taking a copy of what a removal will destroy,
// listing the entries and putting one back.
#include <string>
#include <vector>

#include "inventory/uCollector.h"
#include "removal/uQuarantine.h"

// "quarantine\" beside the program.
std::string ProgramQuarantineDir();

// Builds one entry. Files are saved as they are added; the manifest is written
// by Commit, and an entry dropped before it is deleted again, so a failed copy
// leaves nothing behind.
class TQuarantineWriter {
public:
  TQuarantineWriter(std::string dir, std::string removal, const TUnitInfo& item);
  ~TQuarantineWriter();
  TQuarantineWriter(const TQuarantineWriter&) = delete;
  TQuarantineWriter& operator=(const TQuarantineWriter&) = delete;

  // A key with its whole subtree; a key that does not exist saves nothing.
  // False when a key of it cannot be read whole.
  bool SaveKeyTree(TRegRoot root, const std::string& path);
  // One value of a key; a missing key or value saves nothing.
  bool SaveValue(TRegRoot root, const std::string& path, const std::string& name);
  // A file's bytes, scrambled; a missing file saves nothing.
  bool SaveFile(const std::string& path);
  // Writes the manifest. From then on the entry stays.
  bool Commit();

  // Why the last step failed.
  const std::string& Error() const noexcept { return error_; }
  const std::string& Id() const noexcept { return entry_.Id; }

private:
  bool Fail(std::string text);

  std::string dir_;
  std::string folder_;  // the entry's folder, with a trailing backslash; empty when it could not be made
  TQuarantineEntry entry_;
  bool committed_ = false;
  std::string error_;
};

// Every readable entry, ordered by id; `problems` receives one line per entry
// folder whose manifest could not be read.
std::vector<TQuarantineEntry> ListQuarantine(const std::string& dir, std::vector<std::string>* problems = nullptr);

// Puts an entry back: its files (never over an existing file of other
// content), then its keys and values, exactly; then marks it restored. False
// with the reason when something could not be put back (what could, stays back).
bool RestoreQuarantine(const std::string& dir, const std::string& id, std::string& error);
