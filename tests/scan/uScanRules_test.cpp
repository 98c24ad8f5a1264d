#include "scan/uScanRules.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "db/dbTestSupport.h"
#include "support/uRedirectedFiles.h"

namespace {

// A system with fixed folders, a set of existing files and version information
// per file. A 32-bit system unless a test says otherwise; on a 64-bit one the
// files are named as they really are, in lower case, and each path asked
// reaches the file the redirector gives a process of that bitness.
class TFakeSystem : public IScanSystem {
public:
  std::set<std::string> files;
  std::map<std::string, TFileVersionStrings> versions;
  TPathSystem paths{false, false, "C:\\WINDOWS"};
  std::string WindowsDir() override { return "C:\\WINDOWS"; }
  std::string SystemDir() override { return "C:\\WINDOWS\\system32"; }
  std::string ProgramFilesDir() override { return "C:\\Program Files"; }
  bool FileExists(const std::string& name) override { return files.count(Reached(name)) != 0; }
  const TPathSystem& PathSystem() override { return paths; }
  std::string Reached(const std::string& name) const {
    return paths.system64 ? FileReached(name, paths.process64) : name;
  }
  bool ReadVersionStrings(const std::string& name, TFileVersionStrings& strings) override {
    auto it = versions.find(Reached(name));
    if (it == versions.end()) return false;
    strings = it->second;
    return true;
  }
};

TFileVersionStrings Version(const char* company, const char* comments, const char* fileVersion,
                            const char* productVersion = "") {
  TFileVersionStrings v;
  v.CompanyName = company;
  v.Comments = comments;
  v.FileVersion = fileVersion;
  v.ProductVersion = productVersion;
  return v;
}

class ScanRulesTest : public dbtest::TScratchDirTest {
protected:
  void SetUp() override {
    TScratchDirTest::SetUp();
    Load(startup_, "s.nb1",
         "Run1\tX\tevil.exe\tknown trojan\r\n"
         "run\tL\trun.exe\tmade by vendor1\r\n"
         "run\tX\trun.exe\tfake from vendor2\r\n"
         "Notepad\tO\tnotepad.exe\tthe editor\r\n"
         "Shell\tX\tshell32.dll\tshell impostor\r\n"
         "Shell\tL\tshell32.dll\tthe shell library\r\n"
         "App\tU\tapp.exe\tsome app\r\n"
         "Foo\tY\tfoo.dll\tfoo library\r\n");
    Load(services_, "s.nb4",
         // Keys begin with the image path's file part, arguments included.
         "svc MySvc\tX\tsvc.exe /auto\tbad service\r\n"
         "ToolSvc\tO\ttool.exe -service\tTool service\r\n"
         "ToolSvc\tN\ttool.exe /a -b\tTool service b\r\n");
    Load(bho_, "s.nb2",
         "O 11111111-2222-3333-4444-555555555555  spy helper\r\n");
    Load(activeX_, "s.nb3",
         "Evil control\tX\t22222222-2222-3333-4444-555555555555\r\n"
         "Good control\tL\t22222222-2222-3333-4444-555555555555\r\n"
         "Odd control\tU\t33333333-2222-3333-4444-555555555555\tc:\\x.dll\tmore\r\n");
    Load(buttons_, "s.nb5", "Bad button\tX\t44444444-2222-3333-4444-555555555555\r\n");
  }
  template <typename TDB>
  void Load(TDB& db, const char* name, const char* records) {
    dbtest::WriteContainer(name, records, "46000");
    db.LoadFromFile(name);
    ASSERT_GT(db.Count(), 0) << name;
  }
  // Runs one item through a section; true when it was listed.
  bool Scan(TScanSection section, TUnitInfo& item, bool* counted = nullptr) {
    TScanRules rules({startup_, bho_, activeX_, services_, buttons_}, system_);
    bool listed = false;
    bool c = rules.ProcessItem(section, item, [&] { listed = true; });
    if (counted) *counted = c;
    return listed;
  }
  static TUnitInfo Item(const char* name, const char* fileName, const char* clsid = "") {
    TUnitInfo item;
    item.Name = name;
    item.FileName = fileName;
    item.CLSID = clsid;
    return item;
  }

  TStartupDB startup_;
  TBHODB bho_;
  TActiveXDB activeX_;
  TServiceDB services_;
  TIEButtonDB buttons_;
  TFakeSystem system_;
};

}  // namespace

TEST(ScanRulesLetters, StatusPerSection) {
  using S = TScanSection;
  struct Case { char letter; TUnitStatus services, bho, activeX, startup; };
  const Case cases[] = {
      {'X', usThreat, usThreat, usThreat, usThreat},
      {'L', usSecure, usSecure, usSecure, usSecure},
      {'O', usSuspicious, usSuspicious, usSuspicious, usUnknown},
      {'U', usUnknown, usUnknown, usSuspicious, usSecure},
      {'N', usUnknown, usUnknown, usUnknown, usSecure},
      {'Y', usUnknown, usUnknown, usUnknown, usSecure},
      {'x', usUnknown, usUnknown, usUnknown, usUnknown},  // compared exactly
      {'\0', usUnknown, usUnknown, usUnknown, usUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TScanRules::StatusFor(S::Services, c.letter), c.services) << c.letter;
    EXPECT_EQ(TScanRules::StatusFor(S::BHO, c.letter), c.bho) << c.letter;
    EXPECT_EQ(TScanRules::StatusFor(S::ActiveX, c.letter), c.activeX) << c.letter;
    EXPECT_EQ(TScanRules::StatusFor(S::Startup, c.letter), c.startup) << c.letter;
  }
}

TEST_F(ScanRulesTest, ServicePathsAreNormalisedAndTheRecordKeepsTheDescription) {
  struct Case { const char* name; const char* imagePath; bool listed; const char* fileName; TUnitStatus status; };
  const Case cases[] = {
      {"MySvc", "%WINDIR%\\system32\\svc.exe /auto", true, "C:\\WINDOWS\\system32\\svc.exe", usThreat},
      {"ToolSvc", "C:\\Program Files\\Tool\\tool.exe -service", true, "c:\\program files\\tool\\tool.exe",
       usSuspicious},
      {"ToolSvc", "%ProgramFiles%\\Tool\\tool.exe", true, "C:\\Program Files\\tool\\tool.exe", usSuspicious},
      {"ToolSvc", "%programfiles%\\Tool\\tool.exe /a -b", true, "C:\\Program Files\\tool\\tool.exe", usUnknown},
      {"Other", "C:\\x\\svc.exe", false, "C:\\x\\svc.exe", usUnknown},  // service name not in the record
      {"MySvc", "C:\\x\\mysvc.exe", false, "C:\\x\\mysvc.exe", usUnknown},
  };
  system_.versions["C:\\WINDOWS\\system32\\svc.exe"] = Version("Evil Inc", "file comments", "", "2.0");
  for (const Case& c : cases) {
    TUnitInfo item = Item(c.name, c.imagePath);
    item.Kind = ukService;
    EXPECT_EQ(Scan(TScanSection::Services, item), c.listed) << c.imagePath;
    EXPECT_EQ(item.FileName, c.fileName) << c.imagePath;
    EXPECT_EQ(item.Status, c.status) << c.imagePath;
    EXPECT_EQ(item.Signature != nullptr, c.listed) << c.imagePath;
  }
  TUnitInfo svc = Item("MySvc", "%WINDIR%\\system32\\svc.exe /auto");
  Scan(TScanSection::Services, svc);
  EXPECT_EQ(svc.Description, "bad service");  // not the file's comments
  EXPECT_EQ(svc.Company, "Evil Inc");
  EXPECT_EQ(svc.Version, "2.0");  // the product version when the file version is empty
}

TEST_F(ScanRulesTest, StartupCommandsBecomeFilePaths) {
  system_.files = {"C:\\WINDOWS\\notepad.exe", "C:\\WINDOWS\\system32\\calc.exe", "c:\\tools\\a b.exe"};
  struct Case { const char* command; const char* fileName; };
  const Case cases[] = {
      {"rundll32.exe C:\\WINDOWS\\system32\\foo.dll,Start", "c:\\windows\\system32\\foo.dll"},
      {"rundll32.exe shell32.dll,Control_RunDLL", "C:\\WINDOWS\\system32\\shell32.dll"},
      {"rundll32.exe nothing", "nothing"},  // what it is told to load, listed rather than dropped
      // A host of that name outside Windows' folder is itself what runs.
      {"c:\\evil\\rundll32.exe C:\\WINDOWS\\system32\\foo.dll,Start", "c:\\evil\\rundll32.exe"},
      {"C:\\WINDOWS\\system32\\rundll32.exe c:\\x\\foo.dll,Start", "c:\\x\\foo.dll"},
      {"cmd.exe /c start \"\" \"C:\\Program Files\\App\\app.exe\" -x", "c:\\program files\\app\\app.exe"},
      {"%SystemRoot%\\system32\\calc.exe", "C:\\WINDOWS\\system32\\calc.exe"},
      {"\"C:\\Program Files\\App\\app.exe\" /min", "c:\\program files\\app\\app.exe"},
      {"notepad.exe", "C:\\WINDOWS\\notepad.exe"},
      {"calc.exe", "C:\\WINDOWS\\system32\\calc.exe"},
      {"c:\\tools\\a b.exe", "c:\\tools\\a b.exe"},            // exists: not cut
      {"c:\\tools\\run.exe -x 1", "c:\\tools\\run.exe"},
      {"c:\\tools\\run.exe arg", "c:\\tools\\run.exe"},
      {"%WINDIR%\\evil.exe", "C:\\WINDOWS\\evil.exe"},
  };
  system_.files.insert("C:\\WINDOWS\\system32\\shell32.dll");
  for (const Case& c : cases) {
    TUnitInfo item = Item("Entry", c.command);
    item.Kind = ukStartup;
    Scan(TScanSection::Startup, item);
    EXPECT_EQ(item.FileName, c.fileName) << c.command;
  }
}

TEST_F(ScanRulesTest, StartupListingCountingAndVerdicts) {
  system_.files = {"C:\\WINDOWS\\notepad.exe"};
  system_.versions["C:\\WINDOWS\\system32\\shell32.dll"] = Version(kMicrosoftCompany, "", "6.0");
  system_.files.insert("C:\\WINDOWS\\system32\\shell32.dll");
  struct Case {
    const char* name;
    const char* command;
    bool listed, counted;
    TUnitStatus status;
    const char* description;
  };
  const Case cases[] = {
      {"Entry", "", false, false, usUnknown, ""},             // empty: skipped, not counted
      {"Entry", "/quiet", false, true, usUnknown, ""},        // empty after the cut: counted only
      {"Entry", "c:\\x\\unknown.exe", true, true, usUnknown, ""},
      {"Run1", "c:\\x\\evil.exe", true, true, usThreat, "known trojan"},
      {"MyRun1Thing", "c:\\x\\evil.exe", true, true, usThreat, "known trojan"},  // entry name occurs in it
      {"Notepad", "notepad.exe", true, true, usUnknown, "the editor"},  // O means nothing for startup
      {"App", "c:\\app.exe", true, true, usSecure, "some app"},         // U is Secure here
      {"Shell", "rundll32.exe shell32.dll,Control_RunDLL", true, true, usSecure, "the shell library"},
      {"run", "c:\\program files\\vendor2\\run.exe", true, true, usThreat, "fake from vendor2"},
      {"run", "c:\\tools\\run.exe", true, true, usSecure, "made by vendor1"},
      {"run", "run.exe", true, true, usSecure, "made by vendor1"},  // no folder: the first record
  };
  for (const Case& c : cases) {
    TUnitInfo item = Item(c.name, c.command);
    item.Kind = ukStartup;
    bool counted = false;
    EXPECT_EQ(Scan(TScanSection::Startup, item, &counted), c.listed) << c.name << " " << c.command;
    EXPECT_EQ(counted, c.counted) << c.command;
    EXPECT_EQ(item.Status, c.status) << c.name << " " << c.command;
    EXPECT_EQ(item.Description, c.description) << c.name << " " << c.command;
    EXPECT_EQ(item.Signature, nullptr);  // startup items never keep their record
  }
}

TEST_F(ScanRulesTest, BrowserHelperObjects) {
  system_.versions["c:\\bho\\spy.dll"] = Version("Spy Ltd", "records addresses", "1.0");
  system_.versions["c:\\bho\\other.dll"] = Version("Other", "helper comments", "", "3.1");
  struct Case { const char* clsid; const char* file; bool listed; TUnitStatus status; const char* description; };
  const Case cases[] = {
      {"{11111111-2222-3333-4444-555555555555}", "c:\\bho\\spy.dll", true, usSuspicious, "spy helper"},
      {"{11111111-2222-3333-4444-555555555555}", "", true, usSuspicious, "spy helper"},
      {"{AAAAAAAA-2222-3333-4444-555555555555}", "c:\\bho\\other.dll", true, usUnknown, "helper comments"},
      {"{AAAAAAAA-2222-3333-4444-555555555555}", "", false, usUnknown, ""},
      {"{11111111-2222-3333-4444-555555555555}", "", true, usSuspicious, "spy helper"},
      {"11111111-2222-3333-4444-555555555555", "", false, usUnknown, ""},  // keys carry braces
  };
  for (const Case& c : cases) {
    TUnitInfo item = Item("helper", c.file, c.clsid);
    EXPECT_EQ(Scan(TScanSection::BHO, item), c.listed) << c.clsid << " " << c.file;
    EXPECT_EQ(item.Status, c.status) << c.clsid << " " << c.file;
    EXPECT_EQ(item.Description, c.description) << c.clsid << " " << c.file;
  }
}

TEST_F(ScanRulesTest, ActiveXComponents) {
  struct Case {
    const char* clsid;
    const char* file;
    const char* company;
    bool listed, counted;
    TUnitStatus status;
    const char* description;
  };
  const Case cases[] = {
      {"{22222222-2222-3333-4444-555555555555}", "c:\\x.dll", "", true, true, usThreat, "Evil control"},
      // A Microsoft file matched first as a threat and also as legitimate is Secure.
      {"{22222222-2222-3333-4444-555555555555}", "c:\\x.dll", kMicrosoftCompany, true, true, usSecure,
       "Good control"},
      {"{33333333-2222-3333-4444-555555555555}", "c:\\y.dll", "", true, true, usSuspicious,
       "Odd control (c:\\x.dll more)"},
      // Found in no ActiveX record but among the toolbar buttons.
      {"{44444444-2222-3333-4444-555555555555}", "c:\\z.dll", "", true, true, usThreat, "Bad button"},
      {"{55555555-2222-3333-4444-555555555555}", "c:\\z.dll", "", false, true, usUnknown, ""},
      // Matched, but no file: skipped, not counted.
      {"{22222222-2222-3333-4444-555555555555}", "", "", false, false, usThreat, ""},
      // The collector of a scan leaves the company to the rules, which read it
      // from the server file of a class with a record: Microsoft's, so Secure.
      {"{22222222-2222-3333-4444-555555555555}", "c:\\ms.dll", "", true, true, usSecure, "Good control"},
  };
  system_.files.insert("c:\\ms.dll");
  system_.versions["c:\\ms.dll"] = Version(kMicrosoftCompany, "", "1.0");
  for (const Case& c : cases) {
    TUnitInfo item = Item("control", c.file, c.clsid);
    item.Company = c.company;
    bool counted = false;
    EXPECT_EQ(Scan(TScanSection::ActiveX, item, &counted), c.listed) << c.clsid;
    EXPECT_EQ(counted, c.counted) << c.clsid;
    EXPECT_EQ(item.Status, c.status) << c.clsid;
    EXPECT_EQ(item.Description, c.description) << c.clsid;
    EXPECT_EQ(item.Signature != nullptr, c.listed) << c.clsid;
  }
}

// An item the collector could not read whole is always listed and counted,
// with what was wrong as its comment: Suspicious, unless its class id is a
// known threat, which it cannot lower by making one of its values unreadable.
TEST_F(ScanRulesTest, ItemsNotReadWholeAreListedAndNeverLoweredBelowTheirThreatRecord) {
  using S = TScanSection;
  struct Case {
    S section;
    const char* clsid;
    const char* file;
    TUnitStatus status;
    bool signature;
  };
  const Case cases[] = {
      {S::Startup, "", "", usSuspicious, false},
      {S::Startup, "", "c:\\x\\evil.exe", usSuspicious, false},  // the command line was not the odd value
      {S::BHO, "{11111111-2222-3333-4444-555555555555}", "", usSuspicious, false},  // O record: not a threat
      {S::BHO, "{AAAAAAAA-2222-3333-4444-555555555555}", "", usSuspicious, false},  // unknown, no file
      {S::ActiveX, "{22222222-2222-3333-4444-555555555555}", "", usThreat, true},   // X record, no file
      {S::ActiveX, "{44444444-2222-3333-4444-555555555555}", "", usThreat, true},   // toolbar button threat
      {S::ActiveX, "{55555555-2222-3333-4444-555555555555}", "", usSuspicious, false},
      {S::Services, "", "c:\\svc.exe", usSuspicious, false},
  };
  const std::string error = "Invalid data type for 'Blind' in HKEY_LOCAL_MACHINE\\Software\\Run";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.clsid) + " " + c.file);
    TUnitInfo item = Item("Run1", c.file, c.clsid);
    item.ReadError = error;
    bool counted = false;
    EXPECT_TRUE(Scan(c.section, item, &counted));
    EXPECT_TRUE(counted);
    EXPECT_EQ(item.Status, c.status);
    EXPECT_EQ(item.Description, error);
    EXPECT_EQ(item.Signature != nullptr, c.signature);
  }
}

// Every file question of the rules goes to the file the item's path names in
// its registry view, for an i686 and an x86_64 scanner alike; the listed file
// name stays the one the rules made of the command line.
TEST_F(ScanRulesTest, FilesAreTheOnesTheItemsViewMeans) {
  using V = TRegView;
  const std::string system32 = "c:\\windows\\system32\\", syswow64 = "c:\\windows\\syswow64\\";
  system_.files = {system32 + "tool.exe", syswow64 + "tool.exe", syswow64 + "only32.exe", system32 + "ms.dll",
                   syswow64 + "ms.dll"};
  system_.versions[system32 + "tool.exe"] = Version("Maker 64", "", "6.4");
  system_.versions[syswow64 + "tool.exe"] = Version("Maker 32", "", "3.2");
  system_.versions[syswow64 + "only32.exe"] = Version("Only 32", "", "1.0");
  system_.versions[system32 + "ms.dll"] = Version("Someone", "", "1.0");
  system_.versions[syswow64 + "ms.dll"] = Version(kMicrosoftCompany, "", "1.0");
  struct Case {
    V view;
    const char* command;
    const char* fileName;
    const char* company;
  };
  const Case startup[] = {
      {V::Bits32, "%windir%\\system32\\tool.exe", "C:\\WINDOWS\\system32\\tool.exe", "Maker 32"},
      {V::Bits64, "%windir%\\system32\\tool.exe", "C:\\WINDOWS\\system32\\tool.exe", "Maker 64"},
      {V::Default, "C:\\Windows\\System32\\tool.exe /run", "c:\\windows\\system32\\tool.exe", "Maker 64"},
      {V::Bits32, "\"C:\\Windows\\System32\\tool.exe\" -a", "c:\\windows\\system32\\tool.exe", "Maker 32"},
      {V::Bits32, "c:\\windows\\sysnative\\tool.exe", "c:\\windows\\sysnative\\tool.exe", "Maker 64"},
      {V::Bits64, "c:\\windows\\syswow64\\tool.exe", "c:\\windows\\syswow64\\tool.exe", "Maker 32"},
      // A bare name is looked for in the system folder of the view.
      {V::Bits32, "tool.exe", "C:\\WINDOWS\\system32\\tool.exe", "Maker 32"},
      {V::Bits64, "tool.exe", "C:\\WINDOWS\\system32\\tool.exe", "Maker 64"},
      {V::Bits32, "only32.exe", "C:\\WINDOWS\\system32\\only32.exe", "Only 32"},
      {V::Bits64, "only32.exe", "only32.exe", ""},
  };
  for (const bool process64 : {false, true}) {
    system_.paths = {true, process64, "C:\\WINDOWS"};
    for (const Case& c : startup) {
      SCOPED_TRACE(std::string(process64 ? "x86_64 " : "i686 ") + c.command + " in the " +
                   std::string(RegViewName(c.view)) + " view");
      TUnitInfo item = Item("Entry", c.command);
      item.Kind = ukStartup;
      item.View = c.view;
      EXPECT_TRUE(Scan(TScanSection::Startup, item));
      EXPECT_EQ(item.FileName, c.fileName);
      EXPECT_EQ(item.Company, c.company);
    }
    // A class's company decides between its records: the Microsoft file is
    // the SysWOW64 one, which only the 32-bit registration names.
    struct ClassCase {
      V view;
      TUnitStatus status;
    };
    for (const ClassCase& c : {ClassCase{V::Bits32, usSecure}, ClassCase{V::Bits64, usThreat}}) {
      TUnitInfo item = Item("control", "C:\\Windows\\System32\\ms.dll", "{22222222-2222-3333-4444-555555555555}");
      item.View = c.view;
      EXPECT_TRUE(Scan(TScanSection::ActiveX, item));
      EXPECT_EQ(item.Status, c.status) << RegViewName(c.view) << (process64 ? " x86_64" : " i686");
      EXPECT_EQ(item.FileName, "C:\\Windows\\System32\\ms.dll");
    }
  }
}

// Items of the other autostart places are known by their file alone; Windows'
// own shell and user initialisation are shown as such; a failure command and
// a shared host's library ask the service database first.
TEST_F(ScanRulesTest, OtherPlacesAreJudgedByTheirFile) {
  system_.files = {"C:\\WINDOWS\\explorer.exe", "C:\\WINDOWS\\system32\\userinit.exe"};
  Load(services_, "s2.nb4",
       "svc MySvc\tX\tsvc.exe /auto\tbad service\r\n"
       "Hosted\tX\thosted.dll\tbad library\r\n"
       "Shared\tL\tsvchost.exe -k netsvcs\tshared host\r\n");
  struct Case {
    TPlaceId place;
    TRegRoot root;
    const char* name;
    const char* command;
    TUnitStatus status;
    const char* file;
    const char* description;
  };
  const Case cases[] = {
      // The value's name plays no part outside the Run keys.
      {TPlaceId::WinlogonUserinit, kRegLocalMachine, "Userinit", "c:\\x\\evil.exe", usThreat, "c:\\x\\evil.exe",
       "known trojan"},
      {TPlaceId::Run, kRegLocalMachine, "Other", "c:\\x\\evil.exe", usUnknown, "c:\\x\\evil.exe", ""},
      {TPlaceId::Debugger, kRegLocalMachine, "a.exe is started through c:\\x\\evil.exe", "\"c:\\x\\evil.exe\" -p",
       usThreat, "c:\\x\\evil.exe", "known trojan"},
      {TPlaceId::RunOnceEx, kRegLocalMachine, "1", "||c:\\x\\EVIL.exe|Install", usThreat, "c:\\x\\evil.exe",
       "known trojan"},
      {TPlaceId::RunOnceEx, kRegLocalMachine, "2", "Installing the helper|c:\\x\\foo.dll|DllInstall", usSecure,
       "c:\\x\\foo.dll", "foo library"},
      {TPlaceId::RunOnceEx, kRegLocalMachine, "3", "c:\\x\\evil.exe /quiet", usThreat, "c:\\x\\evil.exe",
       "known trojan"},
      {TPlaceId::AppInitDlls, kRegLocalMachine, "AppInit_DLLs", "c:\\x\\foo.dll", usSecure, "c:\\x\\foo.dll",
       "foo library"},
      {TPlaceId::WinlogonShell, kRegLocalMachine, "Shell", "Explorer.exe", usSecure, "C:\\WINDOWS\\explorer.exe",
       "What Windows itself starts here."},
      {TPlaceId::WinlogonShell, kRegLocalMachine, "Shell", "C:\\WINDOWS\\system32\\explorer.exe", usSecure,
       "c:\\windows\\system32\\explorer.exe", "What Windows itself starts here."},
      {TPlaceId::WinlogonShell, kRegLocalMachine, "Shell", "c:\\x\\explorer.exe", usUnknown, "c:\\x\\explorer.exe",
       ""},
      {TPlaceId::WinlogonUserinit, kRegLocalMachine, "Userinit", "%SystemRoot%\\system32\\userinit.exe", usSecure,
       "C:\\WINDOWS\\system32\\userinit.exe", "What Windows itself starts here."},
      // Only the machine's is Windows' own; a user's shell is the user's choice.
      {TPlaceId::WinlogonShell, kRegCurrentUser, "Shell", "explorer.exe", usUnknown, "C:\\WINDOWS\\explorer.exe", ""},
      {TPlaceId::ActiveSetup, kRegLocalMachine, "Component", "rundll32.exe c:\\x\\evil.exe,Start", usThreat,
       "c:\\x\\evil.exe", "known trojan"},
      {TPlaceId::FailureCommand, kRegLocalMachine, "MySvc", "c:\\x\\svc.exe /restart", usThreat, "c:\\x\\svc.exe",
       "bad service"},
      {TPlaceId::FailureCommand, kRegLocalMachine, "Plain", "c:\\x\\evil.exe", usThreat, "c:\\x\\evil.exe",
       "known trojan"},
      // A Startup folder's shortcut stands for what it starts, through a host too.
      {TPlaceId::StartupFolder, 0, "helper.lnk", "\"C:\\WINDOWS\\system32\\rundll32.exe\" c:\\x\\evil.exe,Start",
       usThreat, "c:\\x\\evil.exe", "known trojan"},
      {TPlaceId::StartupFolder, 0, "run.bat", "\"c:\\startup\\run.bat\"", usUnknown, "c:\\startup\\run.bat", ""},
      {TPlaceId::ScheduledTask, 0, "\\Updater", "c:\\x\\evil.exe /q", usThreat, "c:\\x\\evil.exe", "known trojan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TUnitInfo item = Item(c.name, "");
    item.Kind = ukStartup;
    item.Place = c.place;
    item.RootKey = c.root;
    item.CommandLine = c.command;
    const TScanSection section = c.place == TPlaceId::FailureCommand ? TScanSection::Services : TScanSection::Startup;
    EXPECT_TRUE(Scan(section, item));
    EXPECT_EQ(item.Status, c.status);
    EXPECT_EQ(item.FileName, c.file);
    EXPECT_EQ(item.Description, c.description);
    EXPECT_EQ(item.CommandLine, c.command);  // kept for display
  }
  // What no record knows and hides itself is suspect; a record still decides.
  for (const auto& [command, status] :
       {std::pair{"c:\\x\\unknown.exe", usSuspicious}, std::pair{"c:\\x\\evil.exe", usThreat}}) {
    TUnitInfo hidden = Item("\\Hidden", "");
    hidden.Kind = ukStartup;
    hidden.Place = TPlaceId::ScheduledTask;
    hidden.CommandLine = command;
    hidden.Flags = "hidden from the system's task list";
    EXPECT_TRUE(Scan(TScanSection::Startup, hidden));
    EXPECT_EQ(hidden.Status, status) << command;
  }

  // A shared host's service: its library, else the host's line, else the
  // library's file name among the startup records; nothing knows it: not listed.
  struct Hosted {
    const char* name;
    const char* library;
    bool listed;
    TUnitStatus status;
    const char* file;
  };
  const Hosted hosted[] = {
      {"Hosted", "%SystemRoot%\\system32\\hosted.dll", true, usThreat, "C:\\WINDOWS\\system32\\hosted.dll"},
      {"Shared", "%SystemRoot%\\system32\\other.dll", true, usSecure, "C:\\WINDOWS\\system32\\other.dll"},
      {"Nobody", "c:\\x\\foo.dll", true, usSecure, "c:\\x\\foo.dll"},
      {"Nobody", "c:\\x\\unknown.dll", false, usUnknown, "c:\\x\\unknown.dll"},
  };
  for (const Hosted& h : hosted) {
    SCOPED_TRACE(h.library);
    TUnitInfo item = Item(h.name, h.library);
    item.Kind = ukService;
    item.Place = TPlaceId::Service;
    item.CommandLine = "C:\\WINDOWS\\system32\\svchost.exe -k netsvcs";
    EXPECT_EQ(Scan(TScanSection::Services, item), h.listed);
    if (!h.listed) continue;
    EXPECT_EQ(item.Status, h.status);
    EXPECT_EQ(item.FileName, h.file);
  }
}
