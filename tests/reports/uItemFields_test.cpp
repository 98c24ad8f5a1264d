// The item field table every output follows: a row that clashes with another
// would hide a column or a JSON member in every output at once.
#include "reports/uItemFields.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(ItemFields, ColumnsKeysAndHeadersAreEachUsedOnce) {
  std::set<int> columns;
  std::set<std::string> keys, headers;
  int listed = 0, keyed = 0, headed = 0;
  for (const TItemField& field : ItemFields()) {
    if (field.listColumn >= 0) {
      columns.insert(field.listColumn);
      ++listed;
      EXPECT_NE(field.listCaption, nullptr);
      EXPECT_EQ(ListField(field.listColumn), &field);
    }
    if (field.jsonKey) keys.insert(field.jsonKey), ++keyed;
    if (field.header) headers.insert(field.header), ++headed;
    EXPECT_EQ(&ItemField(field.id), &field);
  }
  EXPECT_EQ(static_cast<int>(columns.size()), listed);
  EXPECT_EQ(ListColumnCount(), listed);
  if (listed) {
    EXPECT_EQ(*columns.rbegin(), listed - 1);  // 0 .. n-1, no gap
  }
  EXPECT_EQ(static_cast<int>(keys.size()), keyed);
  EXPECT_EQ(static_cast<int>(headers.size()), headed);
  EXPECT_EQ(ListField(listed), nullptr);
  EXPECT_EQ(ListField(-1), nullptr);
}

TEST(ItemFields, ShownTextsFillInWhatIsMissing) {
  TUnitInfo item;
  item.Status = usSuspicious;
  item.Kind = ukService;
  item.FileName = "c:\\svc.exe";
  struct Case {
    TItemFieldId id;
    std::string stored, shown;
  };
  const Case cases[] = {
      {TItemFieldId::Status, "Suspicious", "Suspicious"},
      {TItemFieldId::Kind, "Service", "Service"},
      {TItemFieldId::Comments, "", "c:\\svc.exe"},  // no description: the file
      {TItemFieldId::Company, "", "(unknown)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoredText(ItemField(c.id), item), c.stored);
    EXPECT_EQ(ShownText(ItemField(c.id), item), c.shown);
  }
  item.Description = "Print spooler";
  item.Company = "Maker";
  EXPECT_EQ(ShownText(ItemField(TItemFieldId::Comments), item), "Print spooler");
  EXPECT_EQ(ShownText(ItemField(TItemFieldId::Company), item), "Maker");
  item.Status = static_cast<TUnitStatus>(9);  // never made, but never read out of bounds either
  item.Kind = static_cast<TUnitKind>(9);
  EXPECT_EQ(StatusName(item), "Unknown");
  EXPECT_EQ(KindName(item), "");
}
