// nbscan [--db-dir DIR] [--csv] [--no-wait] [--remove-threats] [--quarantine-dir DIR]
// nbscan --quarantine-list | --restore ID  [--quarantine-dir DIR]
// Loads the five signature databases (beside the program, or from DIR), runs one
// scan with the same engine and verdicts as the window program and prints one
// line per listed item, in the order listed. Exit status: 0 nothing is a threat,
// 1 at least one threat, 2 an error (also a removal that was not done).
// --remove-threats removes the threats after the scan, each quarantined first.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db/uActiveXDB.h"
#include "db/uBHODB.h"
#include "db/uIEButtonDB.h"
#include "db/uServiceDB.h"
#include "db/uStartupDB.h"
#include "db/win32/uDBAnsiText.h"
#include "inventory/win32/uActiveXCollector.h"
#include "inventory/win32/uBHOCollector.h"
#include "inventory/win32/uServiceCollector.h"
#include "inventory/win32/uStartupCollector.h"
#include "nbscanRemoval.h"
#include "removal/uMalwareCollector.h"
#include "removal/win32/uQuarantineStore.h"
#include "reports/uScanTable.h"
#include "scan/uScanRules.h"
#include "scan/win32/uScanSystem.h"
#include "scan/win32/uThreadProcess.h"
#include "util/win32/uProgram.h"
#include "util/win32/uWideText.h"

namespace {

constexpr int kExitClean = 0;
constexpr int kExitThreat = 1;
constexpr int kExitError = 2;

constexpr char kUsage[] =
    "usage: nbscan [--db-dir DIR] [--csv] [--no-wait]\n"
    "  --db-dir DIR  load dbase.nb1 ... dbase.nb5 from DIR instead of the program's folder\n"
    "  --csv         print CSV (Status,Type,Name,File,Comments) instead of a table\n"
    "  --no-wait     leave out the scan's fixed pauses\n"
    "  --remove-threats      after the scan remove every threat, each quarantined first; one line per removal\n"
    "  --quarantine-list     print the quarantine's entries, one a line, id first (no scan)\n"
    "  --restore ID          put a quarantine entry back (no scan)\n"
    "  --quarantine-dir DIR  the quarantine folder instead of quarantine\\ beside the program\n";

struct TOptions {
  std::string dbDir;
  bool csv = false;
  bool noWait = false;
  bool removeThreats = false;
  bool quarantineList = false;
  std::string restoreId;
  std::string quarantineDir;
};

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
    } else if (arg == "--restore" || arg == "--quarantine-dir") {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      std::string& value = arg == "--restore" ? options.restoreId : options.quarantineDir;
      value = argv[++i];
      if (!value.empty() && value.back() == '"') value.pop_back();
    } else if (arg == "--db-dir") {
      if (i + 1 >= argc) {
        error = "--db-dir needs a directory";
        return false;
      }
      options.dbDir = argv[++i];
      // "C:\dir\" on a command line arrives as C:\dir" (the backslash escapes the quote).
      if (!options.dbDir.empty() && options.dbDir.back() == '"') options.dbDir.pop_back();
    } else {
      error = "unknown argument '" + arg + "'";
      return false;
    }
  }
  return true;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Utf8ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void LoadDatabases(std::string dir) {
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  UseAnsiDatabaseText();
  std::string current;
  SetDBMessageHook([&current](const std::string& text) {
    std::fprintf(stderr, "nbscan: %s: %s\n", current.c_str(), text.c_str());
  });
  struct TDatabase { TBaseDB& db; const char* file; };
  const TDatabase databases[] = {{StartupDB, "dbase.nb1"}, {BHODB, "dbase.nb2"}, {ActiveXDB, "dbase.nb3"},
                                 {ServiceDB, "dbase.nb4"}, {IEButtonDB, "dbase.nb5"}};
  for (const TDatabase& d : databases) {
    current = d.file;
    d.db.LoadFromFile(dir + d.file);
  }
  SetDBMessageHook(nullptr);
}

}  // namespace

int main() {
  TOptions options;
  std::string error;
  if (!ParseArguments(ProgramArguments(), options, error)) {
    std::fprintf(stderr, "nbscan: %s\n%s", error.c_str(), kUsage);
    return kExitError;
  }
  std::string quarantineDir = options.quarantineDir.empty() ? ProgramQuarantineDir() : options.quarantineDir;
  if (quarantineDir.back() != '\\' && quarantineDir.back() != '/') quarantineDir += '\\';
  if (options.quarantineList) return ListQuarantineEntries(quarantineDir);
  if (!options.restoreId.empty()) return RestoreQuarantineEntry(quarantineDir, options.restoreId);
  const std::string dbDir = options.dbDir.empty() ? ProgramDir() : options.dbDir;
  if (!IsDirectory(dbDir)) {
    std::fprintf(stderr, "nbscan: cannot read the database directory '%s'\n", dbDir.c_str());
    return kExitError;
  }
  LoadDatabases(dbDir);

  TWin32ScanSystem system;
  TScanRules rules({StartupDB, BHODB, ActiveXDB, ServiceDB, IEButtonDB}, system);
  TThreadProcess scan({&BHOCollection(), &ServiceCollection(), &ActiveXCollector(), &StartupCollection()}, rules);
  scan.SetFixedPauses(!options.noWait);
  std::vector<TScanRow> rows;
  bool threat = false;
  TMalwareCollector found;
  scan.OnItemFound = [&](TThreadProcess&, TUnitInfo& item, std::int32_t) {
    rows.push_back(ScanRowOf(item));
    found.AddItem(item);
    threat = threat || item.Status == usThreat;
  };
  scan.Resume();
  scan.WaitFor();

  if (options.csv) {
    _setmode(_fileno(stdout), _O_BINARY);  // CSV line ends are CR LF exactly
    std::fputs(FormatScanCsv(rows).c_str(), stdout);
  } else {
    std::fputs(FormatScanTable(rows).c_str(), stdout);
  }
  std::fflush(stdout);
  if (options.removeThreats && !RemoveThreats(found, quarantineDir)) return kExitError;
  return threat ? kExitThreat : kExitClean;
}
