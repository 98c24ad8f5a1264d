// The verdict rules on the real system of the Wine prefix: its folders, its
// files and their version information.
#include "scan/win32/uScanSystem.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "db/uBaseDB.h"
#include "support/uSystemFolderTwins.h"
#include "support/uTestPaths.h"
#include "util/uUtils.h"

TEST(Win32ScanSystem, FoldersFilesAndVersionStrings) {
  TWin32ScanSystem system;
  const std::string windows = system.WindowsDir();
  ASSERT_FALSE(windows.empty());
  EXPECT_NE(windows.back(), '\\');
  EXPECT_EQ(system.SystemDir(), windows + "\\system32");
  EXPECT_FALSE(system.ProgramFilesDir().empty());
  EXPECT_TRUE(system.FileExists(windows + "\\notepad.exe"));
  EXPECT_FALSE(system.FileExists(windows));  // a folder is no file
  EXPECT_FALSE(system.FileExists(windows + "\\no-such-file.exe"));

  TFileVersionStrings strings;
  ASSERT_TRUE(system.ReadVersionStrings(BuildPath("tests/update/verfix_21003.dll"), strings));
  EXPECT_EQ(strings.FileVersion, "2.10.0.3");
  EXPECT_FALSE(system.ReadVersionStrings(windows + "\\no-such-file.exe", strings));
}

namespace {

// Rules over a startup database made from the given records, on the real system.
class TStartupRules {
public:
  explicit TStartupRules(const std::string& records) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string dbFile = std::string(temp) + "nb-rules-" + std::to_string(GetCurrentProcessId()) + ".nb1";
    const TContainerBytes container = EncodeContainer(records, "46000");
    EXPECT_EQ(WriteStringToFile(dbFile, container.bytes), TFileError::None);
    startup_.LoadFromFile(dbFile);
    DeleteFileA(dbFile.c_str());
  }
  TUnitInfo Scan(const std::string& name, const std::string& command, TRegView view = TRegView::Default) {
    TUnitInfo item;
    item.Kind = ukStartup;
    item.View = view;
    item.Name = name;
    item.FileName = command;
    rules_.ProcessItem(TScanSection::Startup, item, [] {});
    return item;
  }
  TWin32ScanSystem system;

private:
  TStartupDB startup_;
  TBHODB bho_;
  TActiveXDB activeX_;
  TServiceDB services_;
  TIEButtonDB buttons_;
  TScanRules rules_{{startup_, bho_, activeX_, services_, buttons_}, system};
};

}  // namespace

// As the system looks for a program: its system folder first, then the
// Windows folder (Wine has notepad.exe in both).
TEST(Win32ScanRules, ABareProgramNameIsFoundThroughTheSearchPath) {
  TStartupRules rules("Editor\tL\tnotepad.exe\tthe editor\r\n");
  const TUnitInfo item = rules.Scan("Editor", "notepad.exe");
  EXPECT_EQ(item.FileName, rules.system.SystemDir() + "\\notepad.exe");
  EXPECT_EQ(item.Status, usSecure);
}

TEST(Win32ScanRules, AMicrosoftFileMatchedAsThreatAndAsLegitimateIsSecure) {
  // Two records for the file: a threat first, a legitimate one second.
  const std::string records = "Tool\tX\tverfix_ms.dll\tfake\r\nTool\tL\tverfix_ms.dll\treal\r\n"
                              "Tool\tX\tverfix_21003.dll\tfake\r\nTool\tL\tverfix_21003.dll\treal\r\n";
  TStartupRules rules(records);
  const TUnitInfo microsoft = rules.Scan("Tool", BuildPath("tests/update/verfix_ms.dll"));
  EXPECT_EQ(microsoft.Company, "Microsoft Corporation");
  EXPECT_EQ(microsoft.Version, "5.1.0.0");
  EXPECT_EQ(microsoft.Status, usSecure);
  EXPECT_EQ(microsoft.Description, "real");
  const TUnitInfo other = rules.Scan("Tool", BuildPath("tests/update/verfix_21003.dll"));
  EXPECT_EQ(other.Company, "Fixture Maker");
  EXPECT_EQ(other.Status, usThreat);
  EXPECT_EQ(other.Description, "fake");
}

// An x86_64 scan of a registration in the 32-bit view that names System32
// reads the SysWOW64 file, as the 32-bit programs that view serves do; one in
// the 64-bit or a shared view reads System32's own. The same within a run,
// where the answers are kept per path. The listed name stays as registered.
TEST(Win32ScanRules, AFileInSystem32IsTheOneTheItemsViewMeans) {
  TSystemFolderTwins twins("scan", BuildPath("tests/update/verfix_ms.dll"), BuildPath("tests/update/verfix_21003.dll"));
  TSystemFolderTwins only32("scan32", "", BuildPath("tests/update/verfix_21003.dll"));
  ASSERT_TRUE(twins.ok() && only32.ok());
  TStartupRules rules("Tool\tL\t" + twins.Name() + "\treal\r\n");
  const std::string inSystem = rules.system.SystemDir() + "\\" + only32.Name();
  struct Case {
    TRegView view;
    std::string command, fileName, company, version;
  };
  const Case cases[] = {
      {TRegView::Bits32, twins.Registered(), twins.Registered(), "Fixture Maker", "2.10.0.3"},
      {TRegView::Bits64, twins.Registered(), twins.Registered(), "Microsoft Corporation", "5.1.0.0"},
      {TRegView::Default, twins.Registered(), twins.Registered(), "Microsoft Corporation", "5.1.0.0"},
      // A bare name is found in the system folder the view means, or not at all.
      {TRegView::Bits32, only32.Name(), inSystem, "Fixture Maker", "2.10.0.3"},
      {TRegView::Bits64, only32.Name(), only32.Name(), "", ""},
  };
  for (const bool inRun : {false, true}) {
    if (inRun) rules.system.BeginRun();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command + " in the " + std::string(RegViewName(c.view)) + " view" + (inRun ? ", in a run" : ""));
      const TUnitInfo item = rules.Scan("Tool", c.command, c.view);
      EXPECT_EQ(item.FileName, c.fileName);
      EXPECT_EQ(item.Company, c.company);
      EXPECT_EQ(item.Version, c.version);
    }
    if (inRun) rules.system.EndRun();
  }
}
