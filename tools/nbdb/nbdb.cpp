// nbdb: packs, unpacks, describes and merges signature database files.
//   nbdb pack --version VALUE TEXT OUT
//   nbdb unpack FILE
//   nbdb info FILE
//   nbdb merge DBFILE DIR MASK
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/uBaseDB.h"
#include "db/uDatabaseSet.h"
#include "util/uUtils.h"
#include "nbdbArgs.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "db/win32/uMergeLockFile.h"
#endif

namespace {

// Exit statuses: 0 success, 1 a step on a named file failed (Fail), 2 wrong arguments (Usage).
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Only the commands; UsageText appends the extension list built from the database table.
const char kCommands[] =
    "usage: nbdb pack --version VALUE TEXT OUT   make a database file from a record text\n"
    "       nbdb unpack FILE                     print the record text (stdout) and version (stderr)\n"
    "       nbdb info FILE                       print the record count line of a database\n"
    "       nbdb merge DBFILE DIR MASK           merge the update files DIR/MASK into DBFILE\n";

// ".nb1" of "dbase.nb1", ".db1" of "*.db1".
std::string DotExtension(const char* name) {
  const std::string text(name);
  return text.substr(text.find_last_of('.'));
}

std::string UsageText() {
  // Lists each database row as "fileExt/maskExt records": the first after a new indented line,
  // each later one after ", ".
  std::string text = std::string(kCommands) + "The extension chooses the record format:";
  const char* separator = "\n  ";
  for (const TDatabaseRow& db : Databases()) {
    text += separator + DotExtension(db.fileName) + "/" + DotExtension(db.updateMask) + " " + db.records;
    separator = ", ";
  }
  return text + ".\n";
}

// "the file's extension must be .nb1 to .nb5 or .db1 to .db5"
std::string ExtensionProblem(const char* whose) {
  // The range comes from the first and last rows of Databases(), so it reads in the table's order.
  const TDatabaseRow& first = Databases().front();
  const TDatabaseRow& last = Databases().back();
  return std::string("the ") + whose + " extension must be " + DotExtension(first.fileName) + " to " +
         DotExtension(last.fileName) + " or " + DotExtension(first.updateMask) + " to " +
         DotExtension(last.updateMask);
}

// Writes the problem and the full usage text to stderr and gives the usage status for the caller
// to return.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "nbdb: %s\n%s", problem.c_str(), UsageText().c_str());
  return kExitUsage;
}

// Prints "nbdb: FILE: problem"; the string_view is printed with an explicit length since it need
// not end in a null.
int Fail(const std::string& fileName, std::string_view problem) {
  std::fprintf(stderr, "nbdb: %s: %.*s\n", fileName.c_str(), static_cast<int>(problem.size()), problem.data());
  return kExitFailed;
}

std::string_view StatusText(TContainerStatus status) {
  // Each enumerator returns inside the switch; the line after it only covers values outside the
  // enumeration.
  switch (status) {
    case TContainerStatus::Ok: return "ok";
    case TContainerStatus::Missing: return "no such file";
    case TContainerStatus::ReadFailed: return "cannot be read";
    case TContainerStatus::BadArchive: return "not a database file (wrong key or corrupt)";
    case TContainerStatus::MissingEntry: return "database file without a readable \"DB\" or \"ver\" entry";
    case TContainerStatus::TooManyLines: return "more lines than a database may hold";
  }
  return "unknown error";
}

// The database class that reads this file's record format, by its extension.
std::unique_ptr<TBaseDB> DatabaseFor(const std::string& fileName) {
  // Takes the extension after the last dot, so "dbase.nb1" gives "nb1"; a name without a dot, or
  // an extension no row claims, gives nullptr and the caller reports the extension rule.
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos) return nullptr;
  const TDatabaseRow* row = DatabaseOfExtension(std::string_view(fileName).substr(dot + 1));
  return row ? row->make() : nullptr;
}

int Pack(const std::vector<std::string>& args) {
  // Expects exactly four arguments with --version first, as in: pack --version 39600.25 in.txt
  // out.nb1.
  if (args.size() != 4 || args[0] != "--version") return Usage("pack needs --version VALUE TEXT OUT");
  const std::string& version = args[1];
  // Either a point or a comma is accepted as the decimal mark; only the form is checked, and the
  // text is passed on as given.
  if (!ParseDecimalText(version, '.') && !ParseDecimalText(version, ',')) {
    return Usage("the version must be a decimal number of days since 1899-12-30, such as 39600.25");
  }
  const TReadFileResult text = ReadFileToString(args[2]);
  if (!text.ok()) return Fail(args[2], "cannot be read");
  // Stored with CR LF line ends whatever the text file uses.
  std::string records;
  // Every line SplitLines yields gets CR LF appended, the last one included.
  for (const std::string& line : SplitLines(text.data)) records += line + "\r\n";
  const TContainerBytes container = EncodeContainer(records, version);
  // Encoding errors are reported against the text file, since OUT has not been written yet.
  if (container.error != TZipError::None) return Fail(args[2], ZipErrorText(container.error));
  if (WriteStringToFile(args[3], container.bytes) != TFileError::None) return Fail(args[3], "cannot be written");
  return kExitOk;
}

int Unpack(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("unpack needs FILE");
  const TReadFileResult file = ReadFileToString(args[0]);
  // An open failure is reported as a missing file, any other read error as unreadable.
  if (!file.ok()) return Fail(args[0], file.error == TFileError::OpenFailed ? "no such file" : "cannot be read");
  // The bytes are unscrambled with the database key before the archive is parsed, so a wrong key
  // surfaces as a zip error.
  const TZipReader zip(XorString(file.data, kDBScrambleKey));
  if (zip.error() != TZipError::None) {
    return Fail(args[0], "not a database file (wrong key or corrupt): " + std::string(ZipErrorText(zip.error())));
  }
  // Both entries are extracted before either is checked; a failure in "DB" is reported ahead of
  // one in "ver".
  const TZipData records = zip.Extract(kDBRecordsEntry);
  const TZipData version = zip.Extract(kDBVersionEntry);
  if (!records.ok()) return Fail(args[0], "entry \"DB\": " + std::string(ZipErrorText(records.error)));
  if (!version.ok()) return Fail(args[0], "entry \"ver\": " + std::string(ZipErrorText(version.error)));
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // the record text's CR LF as stored
#endif
  std::fwrite(records.data.data(), 1, records.data.size(), stdout);
  // The version goes to stderr so that redirecting stdout captures the record text alone.
  std::fprintf(stderr, "version: %s\n", version.data.c_str());
  return kExitOk;
}

int Info(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("info needs FILE");
  std::unique_ptr<TBaseDB> db = DatabaseFor(args[0]);
  if (!db) return Usage(ExtensionProblem("file's"));
  // Messages raised while loading are prefixed with the file name; the earlier hook is kept and
  // put back right after the load.
  const TDBMessageHook previous = SetDBMessageHook([&](const std::string& text) {
    std::fprintf(stderr, "%s: message: %s\n", args[0].c_str(), text.c_str());
  });
  db->LoadFromFile(args[0]);
  SetDBMessageHook(previous);
  // The info line is printed even when the load failed; the load status then decides the exit
  // code.
  std::printf("%s\n", db->InfoText().c_str());
  if (db->LoadStatus() != TContainerStatus::Ok) return Fail(args[0], StatusText(db->LoadStatus()));
  return kExitOk;
}

int Merge(const std::vector<std::string>& args) {
  if (args.size() != 3) return Usage("merge needs DBFILE DIR MASK");
  std::unique_ptr<TBaseDB> db = DatabaseFor(args[0]);
  if (!db) return Usage(ExtensionProblem("database's"));
  // An empty DIR means the current directory, and the result is made to end in '/' before it is
  // listed and merged.
  std::string directory = args[1];
  if (directory.empty()) directory = ".";
  directory = WithTrailingSeparator(directory, '/');
  // With no matching update files the database is neither loaded nor rewritten, and the run counts
  // as success.
  if (ListMatchingFiles(directory, args[2]).empty()) {
    std::printf("%s: nothing to merge, not rewritten\n", args[0].c_str());
    return kExitOk;
  }
  db->LoadFromFile(args[0]);
  if (!db->MergeUpdates(directory, args[2])) {
    // Another merge of this database, waited for, may have folded them in meanwhile.
    if (ListMatchingFiles(directory, args[2]).empty()) {
      std::printf("%s: nothing to merge, not rewritten\n", args[0].c_str());
      return kExitOk;
    }
    return Fail(args[0], "merge failed, not rewritten; the database and the update files are unchanged");
  }
  // The info line printed next comes from the reloaded database rather than the state before the
  // merge.
  db->Reload();
  std::printf("%s: rewritten: %s\n", args[0].c_str(), db->InfoText().c_str());
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // A merge here takes turns with the programs' update runs on the same file.
  UseMergeLockFiles();
#endif
  // The first argument picks the command and the rest go to its handler; on Windows they come from
  // the wide command line.
  const std::vector<std::string> all = CommandArguments(argc, argv);
  if (all.empty()) return Usage("no command");
  const std::string command = all[0];
  const std::vector<std::string> args(all.begin() + 1, all.end());
  if (command == "pack") return Pack(args);
  if (command == "unpack") return Unpack(args);
  if (command == "info") return Info(args);
  if (command == "merge") return Merge(args);
  // Help goes to stdout with status 0, unlike usage errors, which go to stderr with status 2.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(UsageText().c_str(), stdout);
    return kExitOk;
  }
  return Usage(("unknown command '" + command + "'").c_str());
}
