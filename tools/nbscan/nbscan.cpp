// nbscan [--db-dir DIR] [--csv] [--no-wait]
// Loads the five signature databases (beside the program, or from DIR), runs one
// scan with the same engine and verdicts as the window program and prints one
// line per listed item, in the order listed. Every place the scan could not read
// (a database that did not load, a registry value of an unexpected type) is
// named on standard error. Exit status: 1 at least one threat is listed;
// otherwise 2 when something could not be read or the arguments are wrong;
// otherwise 0.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <exception>

#include "reports/uScanTable.h"
#include "scan/win32/uScanFactory.h"
#include "util/win32/uProgram.h"

namespace {

constexpr int kExitClean = 0;
constexpr int kExitThreat = 1;
constexpr int kExitError = 2;  // also: a scan that could not read everything, without threats

constexpr char kUsage[] =
    "usage: nbscan [--db-dir DIR] [--csv] [--no-wait]\n"
    "  --db-dir DIR  load dbase.nb1 ... dbase.nb5 from DIR instead of the program's folder\n"
    "  --csv         print CSV (Status,Type,Name,File,Comments) instead of a table\n"
    "  --no-wait     leave out the scan's fixed pauses\n";

struct TOptions {
  std::string dbDir;
  bool csv = false;
  bool noWait = false;
};

bool ParseArguments(int argc, char** argv, TOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--csv") {
      options.csv = true;
    } else if (arg == "--no-wait") {
      options.noWait = true;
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
  TScanFactory factory;
  LoadDatabases(factory, dbDir);

  std::vector<TScanRow> rows;
  bool threat = false;
  std::unique_ptr<TThreadProcess> scan;
  try {
    scan = factory.NewThread();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nbscan: %s\n", e.what());
    return kExitError;
  }
  scan->SetFixedPauses(!options.noWait);
  scan->OnItemFound = [&](TThreadProcess&, TUnitInfo& item, std::int32_t) {
    rows.push_back(ScanRowOf(item));
    threat = threat || item.Status == usThreat;
  };
  scan->Resume();
  scan->WaitFor();
  const TSkippedPlaces skipped = scan->Skipped();
  scan.reset();

  if (options.csv) {
    _setmode(_fileno(stdout), _O_BINARY);  // CSV line ends are CR LF exactly
    std::fputs(FormatScanCsv(rows).c_str(), stdout);
  } else {
    std::fputs(FormatScanTable(rows).c_str(), stdout);
  }
  std::fflush(stdout);
  PrintSkipped(skipped);
  if (threat) return kExitThreat;
  return skipped.empty() ? kExitClean : kExitError;
}
