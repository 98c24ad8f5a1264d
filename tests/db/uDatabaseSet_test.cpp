// The table of databases: every walk of the program goes through it, so a row
// that clashes with another, or a rank left out, misroutes files silently.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "db/uActiveXDB.h"
#include "db/uDatabaseSet.h"
#include "db/uStartupDB.h"

TEST(DatabaseSet, RowsNameDistinctFilesMasksKeysAndRanks) {
  std::set<std::string> files, masks, keys, captions;
  std::set<int> logRanks, updateRanks;
  std::set<TBaseDB*> objects;
  for (const TDatabaseRow& row : Databases()) {
    files.insert(row.fileName);
    masks.insert(row.updateMask);
    keys.insert(row.updateKey);
    captions.insert(row.caption);
    logRanks.insert(row.logRank);
    updateRanks.insert(row.updateRank);
    objects.insert(&row.instance());
    EXPECT_EQ(&DatabaseOf(row.kind), &row);
  }
  const std::size_t n = Databases().size();
  for (std::size_t size : {files.size(), masks.size(), keys.size(), captions.size(), objects.size()}) EXPECT_EQ(size, n);
  // Ranks are positions: 0 .. n-1, each once.
  EXPECT_EQ(logRanks.size(), n);
  EXPECT_EQ(updateRanks.size(), n);
  EXPECT_EQ(*logRanks.rbegin(), static_cast<int>(n) - 1);
  EXPECT_EQ(*updateRanks.rbegin(), static_cast<int>(n) - 1);
}

TEST(DatabaseSet, OrdersTheServerAndTheLogRelyOn) {
  std::string files, keys, captions;
  for (const TDatabaseRow& row : Databases()) files += std::string(row.fileName) + " ";
  for (const TDatabaseRow* row : DatabasesInUpdateOrder()) keys += std::string(row->updateKey) + " ";
  for (const TDatabaseRow* row : DatabasesInLogOrder()) captions += std::string(row->caption) + ";";
  EXPECT_EQ(files, "dbase.nb1 dbase.nb2 dbase.nb3 dbase.nb4 dbase.nb5 ");
  // The update server reads its query keys in this order: data5 before data4.
  EXPECT_EQ(keys, "data1 data2 data3 data5 data4 ");
  EXPECT_EQ(captions, "BHO module;ActiveX module;Startup module;IE plugin module;Service module;");
}

TEST(DatabaseSet, ExtensionsChooseTheirDatabase) {
  struct Case {
    const char* extension;
    const TDatabaseRow* expected;
  };
  const Case cases[] = {
      {"nb1", &DatabaseOf(TDatabaseKind::Startup)}, {"DB1", &DatabaseOf(TDatabaseKind::Startup)},
      {"Nb3", &DatabaseOf(TDatabaseKind::ActiveX)}, {"db4", &DatabaseOf(TDatabaseKind::Service)},
      {"db5", &DatabaseOf(TDatabaseKind::IEButton)}, {"nb6", nullptr}, {"db", nullptr}, {"", nullptr},
      {"nb1 ", nullptr}, {"xnb1", nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(DatabaseOfExtension(c.extension), c.expected) << c.extension;
    // The update files' extension alone: a database file's own names no update.
    const bool update = c.extension[0] == 'd' || c.extension[0] == 'D';
    EXPECT_EQ(DatabaseOfUpdateExtension(c.extension), update ? c.expected : nullptr) << c.extension;
  }
  // A new object is of the row's class, not the program's object.
  std::unique_ptr<TBaseDB> made = DatabaseOf(TDatabaseKind::ActiveX).make();
  EXPECT_NE(dynamic_cast<TActiveXDB*>(made.get()), nullptr);
  EXPECT_NE(made.get(), &ActiveXDB);
  EXPECT_EQ(&DatabaseOf(TDatabaseKind::Startup).instance(), &StartupDB);
}
