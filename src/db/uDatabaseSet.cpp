/*
 * Keeps one row per signature database and answers questions about the whole set from it: the rows
 * in table order or re-sorted by log or update rank, a lookup by kind or by file extension, and
 * every database's current date. Each row reaches its global object through a function and can
 * make a fresh empty one.
 */
#include "db/uDatabaseSet.h"

#include <algorithm>
#include <iterator>

#include "db/uActiveXDB.h"
#include "db/uBHODB.h"
#include "db/uIEButtonDB.h"
#include "db/uServiceDB.h"
#include "db/uStartupDB.h"
#include "util/uText.h"

namespace {

// Each database class gets one instantiation, so each row can hold a plain function pointer that
// makes a new empty object.
template <class TDB>
std::unique_ptr<TBaseDB> Make() {
  return std::make_unique<TDB>();
}

// kind, file, update mask, update key, caption, records, log rank, update rank, object, class
const TDatabaseRow kDatabases[] = {
    {TDatabaseKind::Startup, "dbase.nb1", "*.db1", "data1", "Startup module", "startup entries", 2, 0,
     []() -> TBaseDB& { return StartupDB; }, &Make<TStartupDB>},
    {TDatabaseKind::BHO, "dbase.nb2", "*.db2", "data2", "BHO module", "browser helper objects", 0, 1,
     []() -> TBaseDB& { return BHODB; }, &Make<TBHODB>},
    {TDatabaseKind::ActiveX, "dbase.nb3", "*.db3", "data3", "ActiveX module", "ActiveX components", 1, 2,
     []() -> TBaseDB& { return ActiveXDB; }, &Make<TActiveXDB>},
    {TDatabaseKind::Service, "dbase.nb4", "*.db4", "data4", "Service module", "services", 4, 4,
     []() -> TBaseDB& { return ServiceDB; }, &Make<TServiceDB>},
    {TDatabaseKind::IEButton, "dbase.nb5", "*.db5", "data5", "IE plugin module", "browser toolbar buttons", 3, 3,
     []() -> TBaseDB& { return IEButtonDB; }, &Make<TIEButtonDB>},
};

// Pointers into the static table, sorted by the given rank field; stable_sort keeps table order
// among equal ranks. With the ranks above, log order is BHO, ActiveX, Startup, IEButton, Service.
std::vector<const TDatabaseRow*> SortedBy(int TDatabaseRow::*rank) {
  std::vector<const TDatabaseRow*> rows;
  for (const TDatabaseRow& row : kDatabases) rows.push_back(&row);
  std::stable_sort(rows.begin(), rows.end(),
                   [rank](const TDatabaseRow* a, const TDatabaseRow* b) { return a->*rank < b->*rank; });
  return rows;
}

// "nb1" of "dbase.nb1", "db1" of "*.db1".
std::string_view ExtensionOf(std::string_view name) {
  // A name without a dot gives an empty view.
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

std::span<const TDatabaseRow> Databases() { return kDatabases; }

std::vector<const TDatabaseRow*> DatabasesInLogOrder() { return SortedBy(&TDatabaseRow::logRank); }

std::vector<const TDatabaseRow*> DatabasesInUpdateOrder() { return SortedBy(&TDatabaseRow::updateRank); }

const TDatabaseRow& DatabaseOf(TDatabaseKind kind) {
  for (const TDatabaseRow& row : kDatabases)
    if (row.kind == kind) return row;
  return kDatabases[0];  // not reached: every kind has its row
}

const TDatabaseRow* DatabaseOfExtension(std::string_view extension) {
  // Lowered once, so the table's lower-case extensions compare directly: "NB1" and "db1" both find
  // the Startup row.
  const std::string lower = LowerCaseAscii(extension);
  for (const TDatabaseRow& row : kDatabases) {
    if (lower == ExtensionOf(row.fileName) || lower == ExtensionOf(row.updateMask)) return &row;
  }
  return nullptr;
}

const TDatabaseRow* DatabaseOfUpdateExtension(std::string_view extension) {
  for (const TDatabaseRow& row : kDatabases)
    if (EqualsIgnoringAsciiCase(extension, ExtensionOf(row.updateMask))) return &row;
  return nullptr;
}

std::vector<TDatabaseDate> CurrentDatabaseDates() {
  std::vector<TDatabaseDate> dates;
  // Update order, so the dates line up with the keys the update request sends in sequence.
  for (const TDatabaseRow* row : DatabasesInUpdateOrder()) dates.push_back({row->updateKey, row->instance().DateText()});
  return dates;
}
