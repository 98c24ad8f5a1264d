// nbscan [--db-dir DIR] [--csv | --json] [--no-wait] [--log DIR] [--remove-threats] [--quarantine-dir DIR]
// nbscan --quarantine-list | --restore ID | --quarantine-delete ID  [--quarantine-dir DIR]
// nbscan --update [--server URL] [--db-dir DIR]
// nbscan --update --rollback [--db-dir DIR]
// Loads the five signature databases (beside the program, or from DIR), runs one
// scan with the same engine and verdicts as the window program and prints one
// line per listed item, in the order listed (or a JSON array of them), and with
// --log writes the scan's log file into DIR as the window program does. Every
// place the scan could not read (a database that did not load, a registry value
// of an unexpected type) is named on standard error. Exit status: 1 at least one
// threat is listed; otherwise 2 when something could not be read, the log could
// not be written or the arguments are wrong; otherwise 0 (a log that could not
// be written gives 2 in any case).
// --remove-threats removes the threats after the scan, each quarantined first; a
// removal that was not done gives 2.
// With --update it runs the window's signature update instead (version check,
// list, downloads into "updates\" beside the program, merge) and prints its log
// as text. Exit status: 0 the run completed (with or without new files), 2 an error.
// With --update --rollback it puts back the previous generation of every
// database a merge rewrote (one line per database); exit status 0 when at least
// one was put back and none failed, else 2.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <exception>

#include "db/uDatabaseSet.h"
#include "db/win32/uMergeLockFile.h"
#include "db/win32/uSignedUpdates.h"
#include "nbscanRemoval.h"
#include "removal/uMalwareCollector.h"
#include "removal/win32/uQuarantineStore.h"
#include "reports/uItemFields.h"
#include "reports/uScanLog.h"
#include "reports/uScanTable.h"
#include "reports/win32/uLogClock.h"
#include "scan/win32/uScanFactory.h"
#include "update/win32/uAppInfo.h"
#include "update/win32/uHeadlessUpdate.h"
#include "update/win32/uUpdateServerAddress.h"
#include "util/uUtils.h"
#include "util/win32/uProgram.h"
#include "util/win32/uWideText.h"

namespace {

constexpr int kExitClean = 0;
constexpr int kExitThreat = 1;
constexpr int kExitError = 2;  // also: a scan that could not read everything, without threats

// The columns of the table and CSV, as the item field table has them.
std::string ColumnList() {
  std::string list;
  for (const TItemField& field : ItemFields()) {
    if (!field.header) continue;
    if (!list.empty()) list += ',';
    list += field.header;
  }
  return list;
}

std::string Usage() {
  return std::string(
             "usage: nbscan [--db-dir DIR] [--csv | --json] [--no-wait] [--log DIR] [--remove-threats] "
             "[--quarantine-dir DIR]\n"
             "       nbscan --quarantine-list | --restore ID | --quarantine-delete ID  [--quarantine-dir DIR]\n"
             "  --db-dir DIR  load the databases (") +
         Databases().front().fileName + " ... " + Databases().back().fileName +
         ") from DIR instead of the program's folder\n"
         "  --csv         print CSV (" + ColumnList() + ") instead of a table\n"
    "  --json        print a JSON array of the listed items (UTF-8) instead of a table\n"
    "  --no-wait     leave out the scan's fixed pauses\n"
    "  --log DIR     also write the scan's log file into DIR (created when missing)\n"
    "  --remove-threats      after the scan remove every threat, each quarantined first; one line per removal\n"
    "  --quarantine-list     print the quarantine's entries, one a line, id first (no scan)\n"
    "  --restore ID          put a quarantine entry back, if sealed on this machine (no scan)\n"
    "  --quarantine-delete ID  delete a quarantine entry for good (no scan)\n"
    "  --quarantine-dir DIR  the quarantine folder instead of quarantine\\ beside the program\n"
    "       nbscan --update [--server URL] [--db-dir DIR]\n"
    "       nbscan --update --rollback [--db-dir DIR]\n"
    "  --update      update the signature databases instead of scanning (update files in\n"
    "                DIR\\updates\\ with --db-dir, else beside the program)\n"
    "  --rollback    with --update: put back each database as it was before its last merge\n"
         "  --server URL  the update server (default: the registry value UpdateServer, else the vendor's)\n";
}

struct TOptions {
  std::string dbDir;
  bool csv = false;
  bool noWait = false;
  bool removeThreats = false;
  bool quarantineList = false;
  std::string restoreId;
  std::string deleteId;
  std::string quarantineDir;
  bool json = false;
  std::string logDir;
  bool update = false;
  bool rollback = false;
  std::string server;
};

// "C:\dir\" on a command line arrives as C:\dir" (the backslash escapes the quote).
std::string DirectoryArgument(std::string dir) {
  if (!dir.empty() && dir.back() == '"') dir.pop_back();
  return dir;
}

bool ParseArguments(const std::vector<std::string>& argv, TOptions& options, std::string& error) {
  const std::size_t argc = argv.size();
  for (std::size_t i = 0; i < argc; ++i) {
    const std::string& arg = argv[i];
    if (arg == "--csv") {
      options.csv = true;
    } else if (arg == "--no-wait") {
      options.noWait = true;
    } else if (arg == "--remove-threats") {
      options.removeThreats = true;
    } else if (arg == "--quarantine-list") {
      options.quarantineList = true;
    } else if (arg == "--restore" || arg == "--quarantine-delete" || arg == "--quarantine-dir") {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      std::string& value = arg == "--restore"             ? options.restoreId
                           : arg == "--quarantine-delete" ? options.deleteId
                                                          : options.quarantineDir;
      value = DirectoryArgument(argv[++i]);
      if (value.empty()) {  // an empty id would fall through to a scan
        error = arg + " needs a value";
        return false;
      }
    } else if (arg == "--update") {
      options.update = true;
    } else if (arg == "--rollback") {
      options.rollback = true;
    } else if (arg == "--server") {
      if (i + 1 >= argc) {
        error = "--server needs an address";
        return false;
      }
      options.server = argv[++i];
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--log") {
      if (i + 1 >= argc) {
        error = "--log needs a directory";
        return false;
      }
      options.logDir = DirectoryArgument(argv[++i]);
    } else if (arg == "--db-dir") {
      if (i + 1 >= argc) {
        error = "--db-dir needs a directory";
        return false;
      }
      options.dbDir = DirectoryArgument(argv[++i]);
    } else {
      error = "unknown argument '" + arg + "'";
      return false;
    }
  }
  if (options.csv && options.json) {
    error = "--csv and --json exclude each other";
    return false;
  }
  if (options.removeThreats && options.json) {
    error = "--remove-threats and --json exclude each other";  // its lines would break the array
    return false;
  }
  if (options.rollback && !options.update) {
    error = "--rollback goes with --update";
    return false;
  }
  return true;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Utf8ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void LoadDatabases(TScanFactory& factory, const std::string& dir) {
  // Malformed lines are named as they are met, with the file they are in.
  std::string current;
  SetDBMessageHook([&current](const std::string& text) {
    std::fprintf(stderr, "nbscan: %s: %s\n", current.c_str(), text.c_str());
  });
  factory.LoadDatabases(dir, [&current](const std::string& fileName) { current = fileName; });
  SetDBMessageHook(nullptr);
}

void PrintSkipped(const TSkippedPlaces& skipped) {
  for (const TSkippedPlace& place : skipped) {
    if (place.IsDatabase)
      std::fprintf(stderr, "nbscan: %s: %s\n", place.Place.c_str(), place.Message.c_str());
    else
      std::fprintf(stderr, "nbscan: could not read %s: %s\n", place.Place.c_str(), place.Message.c_str());
  }
}

// Writes the log; false (with a message) when it could not be written.
bool WriteLog(std::string dir, const TScanResult& result) {
  dir = WithTrailingSeparator(dir);
  const TLogWrite write = WriteScanLogFile(dir, MakeLogFileName(LocalLogClock()), ScanLogText(AppTitle(), result));
  if (write.Result != TLogWriteResult::Written) {
    std::fprintf(stderr, "nbscan: cannot write a log into '%s'\n", dir.c_str());
    return false;
  }
  std::fprintf(stderr, "nbscan: log written to %s\n", write.Path.c_str());
  return true;
}

// Puts back the previous generation of each database, one line each.
int RollBackDatabases(const std::string& dbDir) {
  bool restored = false;
  bool failed = false;
  for (const TDatabaseRow* row : DatabasesInUpdateOrder()) {
    const std::string file = WithTrailingSeparator(dbDir) + row->fileName;
    switch (RollBackDatabase(file)) {
      case TRollBack::Restored: {
        restored = true;
        const std::unique_ptr<TBaseDB> db = row->make();
        db->LoadFromFile(file);
        std::printf("%s: the previous generation is back, %s\n", row->fileName, db->InfoText().c_str());
        break;
      }
      case TRollBack::NoPrevious:
        std::printf("%s: no previous generation\n", row->fileName);
        break;
      case TRollBack::PreviousUnreadable:
        failed = true;
        std::printf("%s: the previous generation is no readable database, left as it is\n", row->fileName);
        break;
      case TRollBack::Failed:
        failed = true;
        std::printf("%s: could not be rolled back (another merge holds it, or it cannot be written)\n",
                    row->fileName);
        break;
    }
  }
  return restored && !failed ? kExitClean : kExitError;
}

}  // namespace

int main() {
  // Database records and scan logs are ANSI text; the program holds UTF-8.
  UseAnsiStoredText();
  // An update here merges by turns with the window's and with other runs of this program.
  UseMergeLockFiles();
  // Only update files a trusted key signed are merged.
  UseSignedUpdates();
  TOptions options;
  std::string error;
  if (!ParseArguments(ProgramArguments(), options, error)) {
    std::fprintf(stderr, "nbscan: %s\n%s", error.c_str(), Usage().c_str());
    return kExitError;
  }
  std::string quarantineDir = options.quarantineDir.empty() ? ProgramQuarantineDir() : options.quarantineDir;
  quarantineDir = WithTrailingSeparator(quarantineDir);
  if (options.quarantineList) return ListQuarantineEntries(quarantineDir);
  if (!options.restoreId.empty()) return RestoreQuarantineEntry(quarantineDir, options.restoreId);
  if (!options.deleteId.empty()) return DeleteQuarantineEntry(quarantineDir, options.deleteId);
  const std::string dbDir = options.dbDir.empty() ? ProgramDir() : options.dbDir;
  if (!IsDirectory(dbDir)) {
    std::fprintf(stderr, "nbscan: cannot read the database directory '%s'\n", dbDir.c_str());
    return kExitError;
  }
  if (options.rollback) return RollBackDatabases(dbDir);
  TScanFactory factory;
  LoadDatabases(factory, dbDir);
  if (options.update) {
    // The update files go beside the databases they are for: the program's
    // folder, or DIR with --db-dir (a copy can be updated on its own).
    const std::string updatesDir = WithTrailingSeparator(dbDir) + "updates\\";
    const bool completed = RunHeadlessUpdate(UpdateServerAddress(options.server), updatesDir, stdout);
    return completed ? kExitClean : kExitError;
  }

  std::unique_ptr<TThreadProcess> scan;
  try {
    scan = factory.NewThread();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nbscan: %s\n", e.what());
    return kExitError;
  }
  scan->SetFixedPauses(!options.noWait);
  scan->Resume();
  scan->WaitFor();
  const TScanResult result = scan->Result();
  scan.reset();

  const bool logged = options.logDir.empty() || WriteLog(options.logDir, result);
  const std::vector<TUnitInfo>& items = result.Listed;
  bool threat = false;
  TMalwareCollector found;
  for (const TUnitInfo& item : items) {
    found.AddItem(item);
    threat = threat || item.Status == usThreat;
  }

  if (options.json) {
    // Item texts are UTF-8 already, as JSON wants them.
    _setmode(_fileno(stdout), _O_BINARY);  // LF line ends exactly
    std::fputs(FormatScanJson(items).c_str(), stdout);
  } else if (options.csv) {
    _setmode(_fileno(stdout), _O_BINARY);  // CSV line ends are CR LF exactly
    std::fputs(FormatScanCsv(items).c_str(), stdout);
  } else {
    std::fputs(FormatScanTable(items).c_str(), stdout);
  }
  std::fflush(stdout);
  PrintSkipped(result.Unread);
  if (options.removeThreats && !RemoveThreats(found, quarantineDir)) return kExitError;
  if (!logged) return kExitError;
  if (threat) return kExitThreat;
  return result.Unread.empty() ? kExitClean : kExitError;
}
