// nbscan [--db-dir DIR] [--csv] [--no-wait]
// nbscan --update [--server URL] [--db-dir DIR]
// Loads the five signature databases (beside the program, or from DIR), runs one
// scan with the same engine and verdicts as the window program and prints one
// line per listed item, in the order listed. Exit status: 0 nothing is a threat,
// 1 at least one threat, 2 an error.
// With --update it runs the window's signature update instead (version check,
// list, downloads into "updates\" beside the program, merge) and prints its log
// as text. Exit status: 0 the run completed (with or without new files), 2 an error.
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
#include "inventory/win32/uActiveXCollector.h"
#include "inventory/win32/uBHOCollector.h"
#include "inventory/win32/uServiceCollector.h"
#include "inventory/win32/uStartupCollector.h"
#include "reports/uScanTable.h"
#include "scan/uScanRules.h"
#include "scan/win32/uScanSystem.h"
#include "scan/win32/uThreadProcess.h"
#include "update/win32/uHeadlessUpdate.h"
#include "update/win32/uUpdateServerAddress.h"
#include "util/win32/uProgram.h"

namespace {

constexpr int kExitClean = 0;
constexpr int kExitThreat = 1;
constexpr int kExitError = 2;

constexpr char kUsage[] =
    "usage: nbscan [--db-dir DIR] [--csv] [--no-wait]\n"
    "  --db-dir DIR  load dbase.nb1 ... dbase.nb5 from DIR instead of the program's folder\n"
    "  --csv         print CSV (Status,Type,Name,File,Comments) instead of a table\n"
    "  --no-wait     leave out the scan's fixed pauses\n"
    "       nbscan --update [--server URL] [--db-dir DIR]\n"
    "  --update      update the signature databases instead of scanning (update files in\n"
    "                DIR\\updates\\ with --db-dir, else beside the program)\n"
    "  --server URL  the update server (default: the registry value UpdateServer, else the vendor's)\n";

struct TOptions {
  std::string dbDir;
  bool csv = false;
  bool noWait = false;
  bool update = false;
  std::string server;
};

bool ParseArguments(int argc, char** argv, TOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--csv") {
      options.csv = true;
    } else if (arg == "--no-wait") {
      options.noWait = true;
    } else if (arg == "--update") {
      options.update = true;
    } else if (arg == "--server") {
      if (i + 1 >= argc) {
        error = "--server needs an address";
        return false;
      }
      options.server = argv[++i];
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
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void LoadDatabases(std::string dir) {
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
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

int main(int argc, char** argv) {
  TOptions options;
  std::string error;
  if (!ParseArguments(argc, argv, options, error)) {
    std::fprintf(stderr, "nbscan: %s\n%s", error.c_str(), kUsage);
    return kExitError;
  }
  const std::string dbDir = options.dbDir.empty() ? ProgramDir() : options.dbDir;
  if (!IsDirectory(dbDir)) {
    std::fprintf(stderr, "nbscan: cannot read the database directory '%s'\n", dbDir.c_str());
    return kExitError;
  }
  LoadDatabases(dbDir);
  if (options.update) {
    // The update files go beside the databases they are for: the program's
    // folder, or DIR with --db-dir (a copy can be updated on its own).
    std::string updatesDir = dbDir;
    if (updatesDir.back() != '\\' && updatesDir.back() != '/') updatesDir += '\\';
    updatesDir += "updates\\";
    const bool completed = RunHeadlessUpdate(UpdateServerAddress(options.server), updatesDir, stdout);
    return completed ? kExitClean : kExitError;
  }

  TWin32ScanSystem system;
  TScanRules rules({StartupDB, BHODB, ActiveXDB, ServiceDB, IEButtonDB}, system);
  TThreadProcess scan({&BHOCollection(), &ServiceCollection(), &ActiveXCollector(), &StartupCollection()}, rules);
  scan.SetFixedPauses(!options.noWait);
  std::vector<TScanRow> rows;
  bool threat = false;
  scan.OnItemFound = [&](TThreadProcess&, TUnitInfo& item, std::int32_t) {
    rows.push_back(ScanRowOf(item));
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
  return threat ? kExitThreat : kExitClean;
}
