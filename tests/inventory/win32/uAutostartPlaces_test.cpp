// The autostart places besides Run and RunOnce, read from real keys: the
// machine's in a throw-away HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT (the
// sandbox), the users' in the prefix's own hives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "inventory/uAutostartPlaces.h"
#include "inventory/uStartupApproved.h"
#include "inventory/win32/uServiceCollector.h"
#include "inventory/win32/uStartupCollector.h"
#include "inventory/win32/uTolerantRead.h"
#include "uRegistrySandbox.h"
#include "util/win32/uRegistry.h"

namespace {

// The process id goes into every name and path this file writes, so its items differ from those of
// any other process's run; a pid of 1234 gives mark "nb1234" and directory "c:\nb1234\" below.
const std::string kPid = std::to_string(GetCurrentProcessId());
constexpr char kCv[] = "Software\\Microsoft\\Windows\\CurrentVersion\\";
constexpr char kNt[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\";

// Both join with no separator, so the caller gives the rest without a leading backslash; the
// result is relative to whatever root key the caller opens.
std::string Cv(const std::string& rest) { return kCv + rest; }
std::string Nt(const std::string& rest) { return kNt + rest; }

// One line per item of ours (its command or name holds "nb"): place, name,
// value, command, state.
std::vector<std::string> OurItems(TCollector& collector, const std::string& mark) {
  // An item counts as ours when the mark is in its command, its name or its class id; the class id
  // matters for a hook whose command stays empty.
  std::vector<std::string> lines;
  for (int i = 0; i < collector.Count(); ++i) {
    const TUnitInfo& item = collector.Items(i);
    if (item.CommandLine.find(mark) == std::string::npos && item.Name.find(mark) == std::string::npos &&
        item.CLSID.find(mark) == std::string::npos)
      continue;
    // Empty fields still get their separators, so a handler with no value name reads
    // "Winlogon\Notify | NbNotify |  | ...", with two spaces between the bars.
    std::string line = std::string(PlaceName(item.Place)) + " | " + item.Name + " | " + item.ValueName + " | " +
                       item.CommandLine;
    // Class, state, read error and user are added only when set, so expected lines for plain items
    // leave them out.
    if (!item.CLSID.empty()) line += " | class " + item.CLSID;
    if (!item.Disabled.empty()) line += " | " + item.Disabled;
    if (!item.ReadError.empty()) line += " | unread";
    if (!item.User.empty()) line += " | user " + item.User;
    lines.push_back(line);
  }
  // Sorted so the comparison does not depend on the order the collector walks keys in.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The sandbox covers the machine's keys and the classes root; values of the current user go to its
// real hive, so the fixture deletes each one it is told of.
class AutostartPlacesTest : public ::testing::Test {
protected:
  void TearDown() override {
    // Only values are deleted, not the keys written to hold them; a key that no longer opens is
    // skipped.
    for (const auto& [key, value] : userValues_)
      if (TRegKey k = OpenRegKey(kRegCurrentUser, key)) RegDeleteValueA(k.get(), value.c_str());
  }
  // A value of the current user's, deleted after the test.
  TKeyWriter UserKey(const std::string& key, const std::string& value) {
    // Recorded before the writer is returned, so TearDown tries the delete even when a later
    // assertion ends the test.
    userValues_.push_back({key, value});
    return TKeyWriter(HKEY_CURRENT_USER, key);
  }

  TRegistrySandbox sandbox_;
  std::vector<std::pair<std::string, std::string>> userValues_;
};

}  // namespace

// One of each: every place gives its items with the value each one is, a
// list one item per entry; a value of another type is an item marked unread,
// and the walk goes on past it.
TEST_F(AutostartPlacesTest, EveryPlaceGivesItsItems) {
  // Every machine and class key below is written on the assumption that the sandbox is in place.
  ASSERT_TRUE(sandbox_.ok());
  const std::string mark = "nb" + kPid;
  const std::string dir = "c:\\" + mark + "\\";
  // The section's default value is its title; no item for it appears in the expected list, while
  // both the step and the Depend subkey's value do.
  TKeyWriter(HKEY_LOCAL_MACHINE, Cv("RunOnceEx\\0001"))
      .String("", "Section title " + mark)
      .String("NbStep", "||" + dir + "roex.dll|DllInstall");
  TKeyWriter(HKEY_LOCAL_MACHINE, Cv("RunOnceEx\\0001\\Depend")).String("NbDep", dir + "dep.dll");
  TKeyWriter(HKEY_LOCAL_MACHINE, Cv("RunServices")).String("NbRs", dir + "rs.exe /x");
  TKeyWriter(HKEY_LOCAL_MACHINE, Cv("RunServicesOnce")).String("NbRso", dir + "rso.exe");
  TKeyWriter(HKEY_LOCAL_MACHINE, Cv("Policies\\Explorer\\Run")).String("1", dir + "pol.exe");
  // Only the marked entry of each list shows up in the expected lines; the userinit default is
  // checked later, with its trailing comma gone. AppSetup is a number where text is read, which
  // gives the unread item checked below.
  TKeyWriter(HKEY_LOCAL_MACHINE, Nt("Winlogon"))
      .String("Shell", "explorer.exe, " + dir + "shell.exe")
      .String("Userinit", "C:\\windows\\system32\\userinit.exe," + dir + "ui.exe,")
      .String("Taskman", dir + "tm.exe")
      .Dword("AppSetup", 7);
  // The handler's item takes the subkey's name, with an empty value name.
  TKeyWriter(HKEY_LOCAL_MACHINE, Nt("Winlogon\\Notify\\NbNotify")).String("DllName", dir + "notify.dll");
  // The debugger makes an item named after the target program; GlobalFlag beside it adds nothing
  // to the expected lines.
  TKeyWriter(HKEY_LOCAL_MACHINE, Nt("Image File Execution Options\\victim.exe"))
      .String("Debugger", "\"" + dir + "dbg.exe\" -p")
      .Dword("GlobalFlag", 0x200);
  TKeyWriter(HKEY_LOCAL_MACHINE, Nt("Image File Execution Options\\flagsonly.exe")).Dword("GlobalFlag", 2);
  // With UseFilter set, the debugger is read from the subkey that names the program's full path.
  TKeyWriter(HKEY_LOCAL_MACHINE, Nt("Image File Execution Options\\filtered.exe")).Dword("UseFilter", 1);
  TKeyWriter(HKEY_LOCAL_MACHINE, Nt("Image File Execution Options\\filtered.exe\\one"))
      .String("FilterFullPath", "c:\\apps\\filtered.exe")
      .String("Debugger", dir + "filterdbg.exe");
  TKeyWriter(HKEY_LOCAL_MACHINE, Nt("SilentProcessExit\\victim.exe")).String("MonitorProcess", dir + "mon.exe");
  // The two space-separated libraries become two items with the same name; LoadAppInit_DLLs at 1
  // means neither carries a "not loaded" state.
  TKeyWriter(HKEY_LOCAL_MACHINE, Nt("Windows"))
      .String("AppInit_DLLs", dir + "ai1.dll " + dir + "ai2.dll")
      .Dword("LoadAppInit_DLLs", 1);
  TKeyWriter(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager\\AppCertDlls")
      .String("NbCert", dir + "cert.dll");
  // The item takes its name from the default value and keeps the expandable command unexpanded;
  // IsInstalled at 0 gives the "not run" state. {NB-2} has no StubPath and gives no item.
  TKeyWriter(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Active Setup\\Installed Components\\{NB-1}")
      .String("", "Nb Component")
      .String("StubPath", dir + "stub.exe /install", REG_EXPAND_SZ)
      .Dword("IsInstalled", 0);
  TKeyWriter(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Active Setup\\Installed Components\\{NB-2}")
      .String("", "No stub " + mark);
  const char* const classes[] = {"{00000001-0000-0000-0000-00000000AAAA}", "{00000002-0000-0000-0000-00000000AAAA}",
                                 "{00000003-0000-0000-0000-00000000AAAA}", "{00000004-0000-0000-0000-00000000AAAA}",
                                 "{00000005-0000-0000-0000-00000000AAAA}", "{00000006-0000-0000-0000-00000000AAAA}"};
  // Class i+1 is served by ext<i+1>.dll, so the place naming classes[0] resolves to ext1.dll.
  for (int i = 0; i < 6; ++i) {
    TKeyWriter(HKEY_CLASSES_ROOT, std::string("CLSID\\") + classes[i]).String("", "Class " + std::to_string(i + 1));
    TKeyWriter(HKEY_CLASSES_ROOT, std::string("CLSID\\") + classes[i] + "\\InprocServer32")
        .String("", dir + "ext" + std::to_string(i + 1) + ".dll");
  }
  // Each place names its class in another spot: value data here, value names in the next two, a
  // subkey's default after that, and a subkey's own name for the Directory handler.
  TKeyWriter(HKEY_LOCAL_MACHINE, Cv("ShellServiceObjectDelayLoad")).String("NbSso", classes[0]);
  TKeyWriter(HKEY_LOCAL_MACHINE, Cv("Explorer\\ShellExecuteHooks")).String(classes[1], "");
  TKeyWriter(HKEY_LOCAL_MACHINE, Cv("Explorer\\SharedTaskScheduler")).String(classes[2], "Nb scheduler");
  // The leading space is part of the subkey name and stays in the item's name, as the expected "
  // NbOverlay" shows.
  TKeyWriter(HKEY_LOCAL_MACHINE, Cv("Explorer\\ShellIconOverlayIdentifiers\\ NbOverlay")).String("", classes[3]);
  TKeyWriter(HKEY_LOCAL_MACHINE, "Software\\Classes\\*\\shellex\\ContextMenuHandlers\\NbMenu").String("", classes[4]);
  TKeyWriter(HKEY_LOCAL_MACHINE, std::string("Software\\Classes\\Directory\\shellex\\ContextMenuHandlers\\") +
                                     classes[5]);
  // A hook naming another key's path is no class of it.
  TKeyWriter(HKEY_LOCAL_MACHINE, "Software\\Classes\\Folder\\shellex\\ContextMenuHandlers\\NbPath")
      .String("", std::string(classes[0]) + "\\..\\" + mark);
  // The current user's own shell and policy Run key, and a Run value the user turned off.
  UserKey(Nt("Winlogon"), "Shell").String("Shell", dir + "usershell.exe");
  UserKey(Cv("Policies\\Explorer\\Run"), "NbUserPol").String("NbUserPol", dir + "userpol.exe");
  UserKey(Cv("Run"), "NbOff" + kPid).String("NbOff" + kPid, dir + "off.exe");
  UserKey(Cv("Run"), "NbOn" + kPid).String("NbOn" + kPid, dir + "on.exe");
  const std::string approved = Cv("Explorer\\StartupApproved\\Run");
  // The expected list wants NbOff reported as disabled by the user and NbOn with no state.
  const BYTE off[12] = {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, on[12] = {2};
  TRegKey marks = CreateRegKey(kRegCurrentUser, approved);
  ASSERT_TRUE(marks);
  RegSetValueExA(marks.get(), ("NbOff" + kPid).c_str(), 0, REG_BINARY, off, sizeof off);
  RegSetValueExA(marks.get(), ("NbOn" + kPid).c_str(), 0, REG_BINARY, on, sizeof on);
  // Written through the raw API rather than UserKey, so both marks are recorded for TearDown by
  // hand.
  userValues_.push_back({approved, "NbOff" + kPid});
  userValues_.push_back({approved, "NbOn" + kPid});

  // The collector is shared; its items are read back through the same accessor.
  StartupCollection().Collect();
  const std::string classOf = " | class ";
  std::vector<std::string> expected = {
      "AppCertDlls | NbCert | NbCert | " + dir + "cert.dll",
      "AppInit_DLLs | AppInit_DLLs | AppInit_DLLs | " + dir + "ai1.dll",
      "AppInit_DLLs | AppInit_DLLs | AppInit_DLLs | " + dir + "ai2.dll",
      "Active Setup | Nb Component | StubPath | " + dir + "stub.exe /install | not run: IsInstalled is 0",
      "ContextMenuHandlers | NbMenu |  | " + dir + "ext5.dll" + classOf + classes[4],
      "ContextMenuHandlers | NbPath |  | " + classOf + classes[0] + "\\..\\" + mark + " | unread",
      "ContextMenuHandlers | " + std::string(classes[5]) + " |  | " + dir + "ext6.dll" + classOf + classes[5],
      "Image File Execution Options | victim.exe is started through \"" + dir + "dbg.exe\" -p | Debugger | \"" + dir +
          "dbg.exe\" -p",
      "Image File Execution Options | filtered.exe is started through " + dir + "filterdbg.exe | Debugger | " + dir +
          "filterdbg.exe",
      "Policies\\Explorer\\Run | 1 | 1 | " + dir + "pol.exe",
      "Policies\\Explorer\\Run | NbUserPol | NbUserPol | " + dir + "userpol.exe",
      "Run | NbOff" + kPid + " | NbOff" + kPid + " | " + dir + "off.exe | disabled by the user",
      "Run | NbOn" + kPid + " | NbOn" + kPid + " | " + dir + "on.exe",
      "RunOnceEx | NbDep | NbDep | " + dir + "dep.dll",
      "RunOnceEx | NbStep | NbStep | ||" + dir + "roex.dll|DllInstall",
      "RunServices | NbRs | NbRs | " + dir + "rs.exe /x",
      "RunServicesOnce | NbRso | NbRso | " + dir + "rso.exe",
      "SharedTaskScheduler | Nb scheduler | " + std::string(classes[2]) + " | " + dir + "ext3.dll" + classOf +
          classes[2],
      "ShellExecuteHooks | Class 2 | " + std::string(classes[1]) + " | " + dir + "ext2.dll" + classOf + classes[1],
      "ShellIconOverlayIdentifiers |  NbOverlay |  | " + dir + "ext4.dll" + classOf + classes[3],
      "ShellServiceObjectDelayLoad | NbSso | NbSso | " + dir + "ext1.dll" + classOf + classes[0],
      "SilentProcessExit | victim.exe is started through " + dir + "mon.exe | MonitorProcess | " + dir + "mon.exe",
      "Winlogon\\Notify | NbNotify |  | " + dir + "notify.dll",
      "Winlogon\\Shell | Shell | Shell | " + dir + "shell.exe",
      "Winlogon\\Shell | Shell | Shell | " + dir + "usershell.exe",
      "Winlogon\\Taskman | Taskman | Taskman | " + dir + "tm.exe",
      "Winlogon\\Userinit | Userinit | Userinit | " + dir + "ui.exe",
  };
  // Sorted the same way OurItems sorts its lines.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(OurItems(StartupCollection(), mark), expected);

  // The items Windows has anyway are read too, and the value of another type is
  // one item marked unread, noted where it is.
  bool defaultEntry = false, appSetup = false;
  // This pass looks at every item, not just the marked ones.
  for (int i = 0; i < StartupCollection().Count(); ++i) {
    const TUnitInfo& item = StartupCollection().Items(i);
    // Matches only with the Userinit list's trailing comma dropped from the entry.
    defaultEntry |=
        item.Place == TPlaceId::WinlogonUserinit && item.CommandLine == "C:\\windows\\system32\\userinit.exe";
    if (item.Place == TPlaceId::WinlogonAppSetup) {
      appSetup = true;
      EXPECT_NE(item.ReadError.find("Invalid data type for 'AppSetup'"), std::string::npos) << item.ReadError;
      // The unread item still carries its root key, so its place can be named.
      EXPECT_EQ(item.RootKey, kRegLocalMachine);
    }
  }
  EXPECT_TRUE(defaultEntry);
  EXPECT_TRUE(appSetup);
  // Every item of the machine's places is one of the machine's, in the one view the sandbox has.
  for (int i = 0; i < StartupCollection().Count(); ++i) {
    const TUnitInfo& item = StartupCollection().Items(i);
    // Skipped: unmarked items, and those whose name starts with "Nb"; what is left, such as the
    // debugger or AppInit items, must be of the startup kind.
    if (item.CommandLine.find(mark) == std::string::npos || item.Name.find("Nb") == 0) continue;
    EXPECT_EQ(item.Kind, ukStartup);
  }
}

// AppInit_DLLs are loaded only while LoadAppInit_DLLs is 1.
TEST_F(AutostartPlacesTest, AppInitLibrariesAreOffUnlessLoadingIsOn) {
  ASSERT_TRUE(sandbox_.ok());
  const std::string mark = "nbai" + kPid;
  struct Case {
    bool set;
    DWORD load;
    bool off;
  };
  // Absent and 0 both leave the library off; only 1 turns it on.
  for (const Case c : {Case{false, 0, true}, Case{true, 0, true}, Case{true, 1, false}}) {
    // The library value is written again in each pass, and the load value set or deleted to suit
    // the case.
    TRegKey windows = CreateRegKey(kRegLocalMachine, Nt("Windows"));
    ASSERT_TRUE(windows);
    WriteRegString(windows.get(), "AppInit_DLLs", "c:\\" + mark + ".dll");
    if (c.set) {
      WriteRegInteger(windows.get(), "LoadAppInit_DLLs", c.load);
    } else {
      RegDeleteValueA(windows.get(), "LoadAppInit_DLLs");
    }
    StartupCollection().Collect();
    const std::vector<std::string> items = OurItems(StartupCollection(), mark);
    // Exactly one marked item after each Collect, so a pass keeps nothing of the one before.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].find("not loaded: LoadAppInit_DLLs is 0") != std::string::npos, c.off) << items[0];
  }
}

// The places in each registry view that has its own key, and in another
// loaded user's hive, with that user named.
TEST(AutostartPlacesViews, EachViewAndEachUserGivesItsOwnItems) {
  // A made-up loaded user hive under HKEY_USERS, unique to this process.
  const std::string hive = "S-1-5-21-88-88-88-" + kPid;
  // Wine keeps one Image File Execution Options key for both views, and a Run
  // key's relatives apart, as Windows does.
  const std::string runServices = Cv("RunServicesOnce");
  const std::string value = "NbView" + kPid;
  // Its destructor runs however the test ends, removing the hive and the value in both registry
  // views.
  struct Cleanup {
    std::string hive, key, value;
    ~Cleanup() {
      RegDeleteTreeA(HKEY_USERS, hive.c_str());
      for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        TRegKey opened;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS | view, opened.put()) == ERROR_SUCCESS)
          RegDeleteValueA(opened.get(), value.c_str());
      }
    }
  } cleanup{hive, runServices, value};
  // The same value is written through each view with a different path, so each view's item can be
  // told apart.
  for (const auto& [view, debugger] : {std::pair{KEY_WOW64_64KEY, "c:\\nbv\\dbg64.exe"},
                                       std::pair{KEY_WOW64_32KEY, "c:\\nbv\\dbg32.exe"}}) {
    TRegKey key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, runServices.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                              key.put(), nullptr),
              ERROR_SUCCESS);
    WriteRegString(key.get(), value, debugger);
  }
  // Keys in the other user's hive are written without a view, and their items show an empty view
  // name, the double space in the expected lines.
  TKeyWriter(HKEY_USERS, hive + "\\" + Nt("Winlogon")).String("Shell", "c:\\nbv\\othershell.exe");
  TKeyWriter(HKEY_USERS, hive + "\\" + Cv("RunServices")).String("NbOther", "c:\\nbv\\otherrs.exe");

  StartupCollection().Collect();
  std::vector<std::string> ours;
  for (int i = 0; i < StartupCollection().Count(); ++i) {
    const TUnitInfo& item = StartupCollection().Items(i);
    // find returning 0 keeps only commands that start with the prefix.
    if (item.CommandLine.find("c:\\nbv\\") != 0) continue;
    ours.push_back(std::string(PlaceName(item.Place)) + " " + item.CommandLine + " " +
                   std::string(RegViewName(item.View)) + " " + RegPlaceName(item.RootKey, item.RegKey) +
                   " user=" + item.User);
  }
  std::sort(ours.begin(), ours.end());
  const std::string machine = "HKEY_LOCAL_MACHINE\\" + runServices;
  const std::string user = "HKEY_USERS\\" + hive + "\\";
  // Machine items name no user; the other hive's items name the hive as their user.
  std::vector<std::string> expected = {
      "RunServicesOnce c:\\nbv\\dbg32.exe 32-bit " + machine + " user=",
      "RunServicesOnce c:\\nbv\\dbg64.exe 64-bit " + machine + " user=",
      "RunServices c:\\nbv\\otherrs.exe  " + user + Cv("RunServices") + " user=" + hive,
      "Winlogon\\Shell c:\\nbv\\othershell.exe  " + user + Nt("Winlogon") + " user=" + hive,
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ours, expected);
}

// A service's library and failure command come from its key.
TEST(ServiceExtras, TheLibraryIsTheServicesFileAndTheFailureCommandAnItemOfItsOwn) {
  const std::string name = "NbExtras" + kPid;
  const std::string key = "System\\CurrentControlSet\\Services\\" + name;
  struct Cleanup {
    std::string key;
    ~Cleanup() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str()); }
  } cleanup{key};
  // FailureCommand sits in the service's key, ServiceDll in its Parameters subkey, both read back
  // as written without expansion.
  TKeyWriter(HKEY_LOCAL_MACHINE, key).String("FailureCommand", "c:\\nbs\\fail.exe /r");
  TKeyWriter(HKEY_LOCAL_MACHINE, key + "\\Parameters").String("ServiceDll", "%SystemRoot%\\nbs.dll", REG_EXPAND_SZ);
  const TServiceExtras extras = ReadServiceExtras(name);
  EXPECT_EQ(extras.ServiceDll, "%SystemRoot%\\nbs.dll");
  EXPECT_EQ(extras.FailureCommand, "c:\\nbs\\fail.exe /r");
  EXPECT_TRUE(extras.ServiceDllError.empty());
  // A name that is a path reads nothing, not another key's values.
  EXPECT_EQ(ReadServiceExtras(name + "\\Parameters").ServiceDll, "");
  // In the service's key itself where it has no Parameters key, and a value of another type is named.
  TKeyWriter(HKEY_LOCAL_MACHINE, key).Dword("FailureCommand", 1).String("ServiceDll", "c:\\nbs\\direct.dll");
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, (key + "\\Parameters").c_str());
  const TServiceExtras direct = ReadServiceExtras(name);
  EXPECT_EQ(direct.ServiceDll, "c:\\nbs\\direct.dll");
  EXPECT_EQ(direct.FailureCommand, "");
  EXPECT_NE(direct.FailureCommandError, "");

  // The source feeds the collector three callbacks: the service names, each one's image path, and
  // each one's extras.
  const TServiceSource source = {
      [&](std::vector<std::string>& names) {
        names = {"Plain", name};
        return true;
      },
      [](const std::string& service) {
        // Only Plain gets its own program; the other service runs inside a shared host.
        return TServiceImagePath{service == "Plain" ? "C:\\svc\\plain.exe" : "C:\\windows\\svchost.exe -k nb", ""};
      },
      [&](const std::string& service) {
        // Plain has no extras; the hosted one has a library and a failure command.
        return service == "Plain" ? TServiceExtras{}
                                  : TServiceExtras{"%SystemRoot%\\nbs.dll", "", "c:\\nbs\\fail.exe", ""};
      }};
  ServiceCollection().CollectFrom(source);
  // Two services give three items, as the failure command becomes an item of its own after its
  // service.
  ASSERT_EQ(ServiceCollection().Count(), 3);
  EXPECT_EQ(ServiceCollection().Items(0).FileName, "C:\\svc\\plain.exe");
  const TUnitInfo& hosted = ServiceCollection().Items(1);
  EXPECT_EQ(hosted.Kind, ukService);
  // A hosted service's file is its library, while its command line stays the host's image path.
  EXPECT_EQ(hosted.FileName, "%SystemRoot%\\nbs.dll");
  EXPECT_EQ(hosted.CommandLine, "C:\\windows\\svchost.exe -k nb");
  const TUnitInfo& failure = ServiceCollection().Items(2);
  EXPECT_EQ(failure.Kind, ukStartup);
  EXPECT_EQ(failure.Place, TPlaceId::FailureCommand);
  EXPECT_EQ(failure.Name, name);
  EXPECT_EQ(failure.ValueName, "FailureCommand");
  EXPECT_EQ(failure.CommandLine, "c:\\nbs\\fail.exe");
  // The failure item's place is the service's key in the machine hive.
  EXPECT_EQ(RegPlaceName(failure.RootKey, failure.RegKey), "HKEY_LOCAL_MACHINE\\" + key);
}
