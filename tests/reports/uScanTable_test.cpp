#include "reports/uScanTable.h"

#include <gtest/gtest.h>

TEST(ScanTable, CsvQuotesOnlyWhatNeedsIt) {
  const std::vector<TScanRow> rows = {
      {"Threat", "Startup", "Tool, \"the\" best", "c:\\t.exe", "line1\r\nline2"},
      {"Secure", "Service", "plain", "", ""},
  };
  EXPECT_EQ(FormatScanCsv(rows),
            "Status,Type,Name,File,Comments\r\n"
            "Threat,Startup,\"Tool, \"\"the\"\" best\",c:\\t.exe,\"line1\r\nline2\"\r\n"
            "Secure,Service,plain,,\r\n");
}

TEST(ScanTable, TableAlignsColumnsAndKeepsRowsOnOneLine) {
  const std::vector<TScanRow> rows = {
      {"Threat", "Startup", "Tool", "c:\\t.exe", "bad\nthing"},
      {"Unknown", "BHO", "A much longer name", "x", ""},
  };
  EXPECT_EQ(FormatScanTable(rows),
            "Status   Type     Name                File      Comments\n"
            "-------  -------  ------------------  --------  ---------\n"
            "Threat   Startup  Tool                c:\\t.exe  bad thing\n"
            "Unknown  BHO      A much longer name  x\n");
}

TEST(ScanTable, RowOfAnItemUsesTheNameTables) {
  TUnitInfo item;
  item.Status = usSuspicious;
  item.Kind = ukActiveX;
  item.Name = "n";
  item.FileName = "f";
  item.Description = "d";
  const TScanRow row = ScanRowOf(item);
  EXPECT_EQ(row.Status, "Suspicious");
  EXPECT_EQ(row.Type, "ActiveX");
  EXPECT_EQ(row.Comments, "d");
}
