#pragma once
// The program's signature databases as one table: which file each lives in,
// which update files merge into it, the key its date travels under to the update
// server, its caption in the log and on the update page, and the object that
// holds it. Every place that handles "all the databases" walks this table, so a
// database is added by adding its row.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/uBaseDB.h"

enum class TDatabaseKind { Startup, BHO, ActiveX, Service, IEButton };

struct TDatabaseRow {
  TDatabaseKind kind;
  const char* fileName;    // "dbase.nb1", beside the program
  const char* updateMask;  // "*.db1": the update files merged into it
  const char* updateKey;   // "data1": the query key of its date in the update list request
  const char* caption;     // "Startup module": names it in the log head and on the update page
  const char* records;     // "startup entries": what its records are, for the tools' help texts
  // Positions in the two other orders the program keeps: the log head's lines,
  // and the update list request (whose keys the server reads in order), which
  // the merge and the update page's lines follow too.
  int logRank;
  int updateRank;
  TBaseDB& (*instance)();               // the program's object
  std::unique_ptr<TBaseDB> (*make)();   // a new, empty object of its class (for tools)
};

// Every database, in load order (the order of the file names).
std::span<const TDatabaseRow> Databases();

// The same rows in the order of the log head, and in the order of the update list
// request, the merge and the update page.
std::vector<const TDatabaseRow*> DatabasesInLogOrder();
std::vector<const TDatabaseRow*> DatabasesInUpdateOrder();

const TDatabaseRow& DatabaseOf(TDatabaseKind kind);

// The row whose file or update files have this extension ("nb1" or "db1", any
// case, without the dot); null for any other.
const TDatabaseRow* DatabaseOfExtension(std::string_view extension);
// The same for the update files' extension alone ("db1").
const TDatabaseRow* DatabaseOfUpdateExtension(std::string_view extension);

// Each database's date (YYYY-MM-DD) under its query key, in update order.
struct TDatabaseDate {
  std::string key, date;
};
std::vector<TDatabaseDate> CurrentDatabaseDates();
