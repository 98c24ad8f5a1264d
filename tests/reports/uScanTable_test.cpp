/*
 * Checks the three export formats of a scan list, CSV, aligned text table and JSON. Fields such as
 * view, user, place and key are filled only on some rows, so the expected texts also show how
 * empty cells come out.
 */
#include "reports/uScanTable.h"

#include <gtest/gtest.h>

namespace {

TUnitInfo Item(TUnitStatus status, TUnitKind kind, std::string name, std::string file, std::string description) {
  TUnitInfo item;
  item.Status = status;
  item.Kind = kind;
  item.Name = std::move(name);
  item.FileName = std::move(file);
  item.Description = std::move(description);
  // Company is set on every row to show that it appears in no CSV or table column.
  item.Company = "not a column";
  return item;
}

}  // namespace

TEST(ScanTable, CsvQuotesOnlyWhatNeedsIt) {
  const std::vector<TUnitInfo> items = {
      Item(usThreat, ukStartup, "Tool, \"the\" best", "c:\\t.exe", "line1\r\nline2"),
      Item(usSecure, ukService, "plain", "", ""),
  };
  std::vector<TUnitInfo> viewed = items;
  viewed[0].View = TRegView::Bits32;
  viewed[1].View = TRegView::Bits64;
  viewed[1].User = "HOST\\bob";
  viewed[0].Place = TPlaceId::WinlogonUserinit;
  // RootKey and RegKey join into the Key column as the root's name followed by the key, which
  // brings its own leading backslash.
  viewed[0].RootKey = kRegLocalMachine;
  viewed[0].RegKey = "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
  viewed[0].CommandLine = "\"C:\\t.exe\" /a,b";
  viewed[0].Disabled = "disabled by the user";
  // A field is quoted only when it holds a comma, a quote or a line break, with inner quotes
  // doubled, so "C:\t.exe" /a,b becomes """C:\t.exe"" /a,b". A line break stays inside its quoted
  // field, rows end in CRLF, and empty fields leave nothing between commas.
  EXPECT_EQ(FormatScanCsv(viewed),
            "Status,Type,Name,File,Comments,View,User,Place,Key,Command,Disabled,Flags\r\n"
            "Threat,Startup,\"Tool, \"\"the\"\" best\",c:\\t.exe,\"line1\r\nline2\",32-bit,,Winlogon\\Userinit,"
            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon,"
            "\"\"\"C:\\t.exe\"\" /a,b\",disabled by the user,\r\n"
            "Secure,Service,plain,,,64-bit,HOST\\bob,,,,,\r\n");
}

TEST(ScanTable, TableAlignsColumnsAndKeepsRowsOnOneLine) {
  const std::vector<TUnitInfo> items = {
      Item(usThreat, ukStartup, "Tool", "c:\\t.exe", "bad\nthing"),
      Item(usUnknown, ukBHO, "A much longer name", "x", ""),
      Item(usSuspicious, ukActiveX, "n", "f", "d"),
  };
  std::vector<TUnitInfo> viewed = items;
  viewed[2].View = TRegView::Bits32;
  // Each column is as wide as its longest text, header included, plus two blanks; a row ends after
  // its last filled cell, the LF in "bad\nthing" turns into a blank, and lines end in LF alone.
  EXPECT_EQ(FormatScanTable(viewed),
            "Status      Type     Name                File      Comments   View    User  Place  Key  Command  Disabled  "
            "Flags\n"
            "----------  -------  ------------------  --------  ---------  ------  ----  -----  ---  -------  --------  "
            "-----\n"
            "Threat      Startup  Tool                c:\\t.exe  bad thing\n"
            "Unknown     BHO      A much longer name  x\n"
            "Suspicious  ActiveX  n                   f         d          32-bit\n");
}

TEST(ScanTable, JsonObjectsInOrderWithEveryMember) {
  TUnitInfo row;
  row.Status = usThreat;
  row.Kind = ukBHO;
  row.Name = "Bad";
  row.FileName = "c:\\bad.dll";
  row.Description = "desc";
  row.Company = "Evil Inc";
  row.Version = "1.0";
  row.CLSID = "{0000}";
  // An empty list is "[]" and LF; otherwise each object has its own line, indented two blanks,
  // with every member present even when empty, a comma after each object but the last, and the
  // backslash of a path doubled.
  EXPECT_EQ(FormatScanJson({}), "[]\n");
  EXPECT_EQ(FormatScanJson({row, row}),
            "[\n"
            "  {\"status\": \"Threat\", \"kind\": \"BHO\", \"name\": \"Bad\", \"file\": \"c:\\\\bad.dll\", "
            "\"comments\": \"desc\", \"company\": \"Evil Inc\", \"version\": \"1.0\", \"classId\": \"{0000}\", "
            "\"view\": \"\", \"user\": \"\", \"place\": \"\", \"key\": \"\", \"command\": \"\", \"disabled\": \"\", \"flags\": \"\"},\n"
            "  {\"status\": \"Threat\", \"kind\": \"BHO\", \"name\": \"Bad\", \"file\": \"c:\\\\bad.dll\", "
            "\"comments\": \"desc\", \"company\": \"Evil Inc\", \"version\": \"1.0\", \"classId\": \"{0000}\", "
            "\"view\": \"\", \"user\": \"\", \"place\": \"\", \"key\": \"\", \"command\": \"\", \"disabled\": \"\", \"flags\": \"\"}\n"
            "]\n");
}

TEST(ScanTable, JsonStringsAreAlwaysValid) {
  struct Case {
    std::string name;
    const char* json;
  };
  const Case cases[] = {
      {"quote \" backslash \\", "quote \\\" backslash \\\\"},
      {std::string("ctl \x01\t\r\n", 8), "ctl \\u0001\\u0009\\u000d\\u000a"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},  // valid UTF-8 kept
      {"ansi \xE9t\xE9", "ansi \\ufffdt\\ufffd"},                                               // a lone high byte
      {"cut \xE2\x82", "cut \\ufffd\\ufffd"},
      {"overlong \xC0\xAF \xE0\x80\xAF", "overlong \\ufffd\\ufffd \\ufffd\\ufffd\\ufffd"},
      {"surrogate \xED\xA0\x80", "surrogate \\ufffd\\ufffd\\ufffd"},
      {"too high \xF4\x90\x80\x80", "too high \\ufffd\\ufffd\\ufffd\\ufffd"},
      {"stray \x80", "stray \\ufffd"},
  };
  for (const Case& c : cases) {
    TUnitInfo row;
    row.Name = c.name;
    const std::string json = FormatScanJson({row});
    EXPECT_NE(json.find(std::string("\"name\": \"") + c.json + "\""), std::string::npos) << json;
  }
}
