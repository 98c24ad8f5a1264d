#include "inventory/uCollector.h"

#include <gtest/gtest.h>

#include "util/uErrors.h"

namespace {
class TListCollector : public TCollector {
public:
  int generation = 0;
  void Collect() override {
    Clear();
    ++generation;
    for (int i = 0; i < generation; ++i) Add().Name = "gen" + std::to_string(generation);
  }
};
}  // namespace

TEST(Collector, NamesTablesFollowTheEnumerationValues) {
  EXPECT_STREQ(UnitStatusNames[usUnknown], "Unknown");
  EXPECT_STREQ(UnitStatusNames[usThreat], "Threat");
  EXPECT_STREQ(UnitStatusNames[usSecure], "Secure");
  EXPECT_STREQ(UnitStatusNames[usSuspicious], "Suspicious");
  EXPECT_STREQ(UnitKindNames[ukBHO], "BHO");
  EXPECT_STREQ(UnitKindNames[ukStartup], "Startup");
  EXPECT_STREQ(UnitKindNames[ukActiveX], "ActiveX");
  EXPECT_STREQ(UnitKindNames[ukService], "Service");
}

TEST(Collector, ANewRecordIsEmptyAndZero) {
  TListCollector list;
  TUnitInfo& item = list.Add();
  EXPECT_TRUE(item.Name.empty() && item.CLSID.empty() && item.FileName.empty() && item.Version.empty() &&
              item.Company.empty() && item.Description.empty() && item.RegKey.empty());
  EXPECT_EQ(item.Status, usUnknown);
  EXPECT_EQ(item.Signature, nullptr);
  EXPECT_EQ(item.Kind, ukBHO);
  EXPECT_EQ(item.RootKey, 0u);
  EXPECT_FALSE(item.LoadedByExplorer);
}

TEST(Collector, CollectReplacesTheRecordsAndClearEmpties) {
  TListCollector list;
  list.Clear();  // empty: nothing happens
  EXPECT_EQ(list.Count(), 0);
  list.Collect();
  list.Collect();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0).Name, "gen2");
  EXPECT_EQ(list.Items(1).Name, "gen2");
  // References stay valid while the list grows.
  TUnitInfo& first = list.Items(0);
  for (int i = 0; i < 100; ++i) list.Add();
  EXPECT_EQ(&first, &list.Items(0));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(Collector, AnIndexOutsideTheListRaisesTheListError) {
  TListCollector list;
  list.Collect();
  struct Case { int index; const char* message; };
  const Case cases[] = {{1, "List index out of bounds (1)"}, {-1, "List index out of bounds (-1)"},
                        {7, "List index out of bounds (7)"}};
  for (const Case& c : cases) {
    try {
      list.Items(c.index);
      ADD_FAILURE() << "no error for " << c.index;
    } catch (const ENbError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(list.Count(), 1);  // unchanged
  }
  EXPECT_THROW(list.Delete(1), ENbError);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 0);
}
