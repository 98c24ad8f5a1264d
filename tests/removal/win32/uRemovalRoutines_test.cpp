// The removal routines against the real registry, files, registration tool and
// service control manager under Wine, with fixtures of our own: throw-away Run
// and class keys, a COM server DLL (fixtures/nbcomserver.c) and the inventory
// tests' service program.
#include "removal/win32/uRemovalRoutines.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "inventory/win32/uActiveXCollector.h"
#include "removal/uMalwareCollector.h"
#include "support/uCountedValueName.h"
#include "support/uSystemFolderTwins.h"
#include "support/uTestPaths.h"
#include "util/uRegRoots.h"
#include "util/win32/uHandles.h"
#include "util/win32/uProcessRun.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uWideText.h"

namespace {

// The class the fixture server registers (fixtures/nbcomserver.c).
constexpr char kServerClass[] = "{6E627465-7374-4E42-9C0D-3C0C5E4F1301}";
constexpr char kServerLibraryKey[] = "TypeLib\\{6E627465-7374-4E42-9C0D-3C0C5E4F1302}";
// How long the tests wait for the manager to report a state change of the service.
constexpr DWORD kStateChangeTimeoutMs = 10000;

// Appends the current process id so parallel or leftover runs never share a key or file name; for
// example, "Run" in process 4242 gives "Run-4242".
std::string Unique(const std::string& tag) { return tag + "-" + std::to_string(GetCurrentProcessId()); }

// GetTempPathW returns the temp folder with a trailing backslash, so the name is appended to it
// directly.
std::string TempPath(const std::string& name) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return WideToUtf8(temp) + name;
}

// Opens the key for reading and closes it at once; any failure to open, including a refused
// access, counts as absent.
bool KeyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, Utf8ToWide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// RegCreateKeyExW also opens a key that exists already, so calling this twice on one path adds a
// second value to the same key. A non-empty value is written as REG_SZ with that text as both its
// name and its data. The size counts the terminating zero: "Threat" gives (6 + 1) * 2 = 14 bytes.
bool CreateKey(HKEY root, const std::string& path, const std::string& value = "") {
  TRegKey key;
  if (RegCreateKeyExW(root, Utf8ToWide(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) !=
      ERROR_SUCCESS)
    return false;
  if (value.empty()) return true;
  const std::wstring name = Utf8ToWide(value);
  return RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                        static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Any attributes count as present, a folder's too; the folder case near the end of the restart
// test relies on this.
bool FileThere(const std::string& path) { return GetFileAttributesW(Utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// A Run value and a running copy of the sleeper named by the item. The removal must delete only
// that value and end that process. It then fails once the key is gone, and again for an item of
// another kind.
TEST(RemovalRoutines, StartupValueGoesAndItsProcessEnds) {
  const std::string runKey = "Software\\NettlebaneTests\\" + Unique("Run");
  ASSERT_TRUE(CreateKey(HKEY_CURRENT_USER, runKey, "Threat"));
  ASSERT_TRUE(CreateKey(HKEY_CURRENT_USER, runKey, "Neighbour"));
  // A private copy under a unique name, so that the process the removal must end runs exactly the
  // file the item names.
  const std::string program = TempPath(Unique("nbrun") + ".exe");
  ASSERT_TRUE(CopyFileW(Utf8ToWide(BuildPath("tests/removal/nbsleeper.exe")).c_str(), Utf8ToWide(program).c_str(), FALSE));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::wstring line = L"\"" + Utf8ToWide(program) + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &info));
  // Both handles close when the test ends. The pause gives the child time to be running before the
  // removal acts.
  TKernelHandle process(info.hProcess), thread(info.hThread);
  Sleep(300);

  TUnitInfo item;
  item.Kind = ukStartup;
  item.Name = "Threat";
  item.FileName = program;
  item.RootKey = kRegCurrentUser;
  // The item's key path carries a leading backslash before the path under its root; the other
  // startup items here follow the same form.
  item.RegKey = "\\" + runKey;
  std::string outcome;
  EXPECT_TRUE(RemoveStartupItem(item, outcome));
  EXPECT_EQ(WaitForSingleObject(process.get(), 5000), WAIT_OBJECT_0);
  TRegKey key = OpenRegKey(kRegCurrentUser, runKey);
  EXPECT_FALSE(RegValueExists(key.get(), "Threat"));
  EXPECT_TRUE(RegValueExists(key.get(), "Neighbour"));
  key.reset();

  // With the whole Run key deleted, the next call has no key to work on; changing the kind to
  // ukService makes the startup routine refuse the item.
  RegDeleteTreeW(HKEY_CURRENT_USER, Utf8ToWide(runKey).c_str());
  EXPECT_FALSE(RemoveStartupItem(item, outcome)) << "its key is gone";
  item.Kind = ukService;
  EXPECT_FALSE(RemoveStartupItem(item, outcome)) << "another kind";
  DeleteFileW(Utf8ToWide(program).c_str());
}

// A value whose name holds a zero cannot be named to the registry's wide
// calls: its removal is refused, and the value its name begins with stays.
TEST(RemovalRoutines, AStartupValueWhoseNameHoldsAZeroIsNotRemoved) {
  const std::string runKey = "Software\\NettlebaneTests\\" + Unique("RunZero");
  ASSERT_TRUE(CreateKey(HKEY_CURRENT_USER, runKey, "Tool"));
  TRegKey key = OpenRegKey(kRegCurrentUser, runKey);
  ASSERT_TRUE(key);
  // The name is "Tool", a zero, then "hidden": 11 characters in all. A plain "Tool" value stands
  // beside it, and that is the value a zero-terminated wide name would reach instead.
  ASSERT_TRUE(SetValueWithCountedName(key.get(), std::wstring_view(L"Tool\0hidden", 11), REG_SZ, L"c:\\evil.exe",
                                      sizeof L"c:\\evil.exe"));

  TUnitInfo item;
  item.Kind = ukStartup;
  item.Name = std::string("Tool\0hidden", 11);
  item.FileName = "c:\\evil.exe";
  item.RootKey = kRegCurrentUser;
  item.RegKey = "\\" + runKey;
  std::string outcome;
  EXPECT_FALSE(RemoveStartupItem(item, outcome));
  EXPECT_EQ(outcome, "not removed: its name holds a zero character");
  EXPECT_TRUE(RegValueExists(key.get(), "Tool"));
  // Both values remain: the plain "Tool" and the one whose name holds the zero.
  EXPECT_EQ(ListRegTextValues(key.get()).Values.size(), 2u);
  key.reset();
  RegDeleteTreeW(HKEY_CURRENT_USER, Utf8ToWide(runKey).c_str());
}

// DeleteCLSIDKey takes a single key name under CLSID and deletes that key with everything beneath
// it. An empty id, a path and a ".." step are refused, and the sibling and CLSID itself survive. A
// missing file then lets the ActiveX removal take the class key alone.
TEST(RemovalRoutines, ClassKeyIsDeletedDepthFirstAndHostileIdsAreRefused) {
  const std::string id = "{" + Unique("NbTestClass") + "}";
  const std::string sibling = "{" + Unique("NbTestSibling") + "}";
  const std::string base = "CLSID\\" + id;
  for (const std::string& path : {base + "\\InprocServer32", base + "\\Deep\\Deeper\\Deepest", base + "\\Deep\\Other",
                                  "CLSID\\" + sibling + "\\Child"})
    ASSERT_TRUE(CreateKey(HKEY_CLASSES_ROOT, path, "v"));

  struct Case {
    std::string id;
    bool deleted;
  };
  // The cases run in order: the fourth deletes the class, and the fifth relies on it being gone.
  const Case cases[] = {
      {"", false},                     // would name CLSID itself
      {id + "\\Deep", false},          // a path, not one key's name
      {"..\\" + sibling, false},
      {id, true},
      {id, false},                     // gone already
  };
  for (const Case& c : cases) EXPECT_EQ(DeleteCLSIDKey(c.id), c.deleted) << c.id;
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, base));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\" + sibling + "\\Child"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
  RegDeleteTreeW(HKEY_CLASSES_ROOT, Utf8ToWide("CLSID\\" + sibling).c_str());

  TUnitInfo item;  // an ActiveX item whose file is gone: its class key goes
  item.Kind = ukActiveX;
  item.CLSID = id;
  // This file is never created, so the item's server is absent.
  item.FileName = TempPath(Unique("nbgone") + ".dll");
  // The cases above deleted the class, so it is built again, with a nested key, for the ActiveX
  // removal.
  ASSERT_TRUE(CreateKey(HKEY_CLASSES_ROOT, base + "\\A\\B"));
  std::string outcome;
  EXPECT_TRUE(RemoveActiveXItem(item, outcome));
  EXPECT_EQ(outcome, "removed, class key deleted");
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, base));
  EXPECT_FALSE(RemoveActiveXItem(item, outcome)) << "no class key left";
}

// The real fixture server is registered through regsvr32 from a path with a blank. Both ActiveX
// and BHO removals must leave its class, ProgIDs and type library gone and its file deleted.
TEST(RemovalRoutines, ServerIsUnregisteredThroughTheToolThenDeleted) {
  const std::string server = TempPath(Unique("nb com server") + ".dll");  // a blank in the path
  ASSERT_TRUE(CopyFileW(Utf8ToWide(BuildPath("tests/removal/nbcomserver.dll")).c_str(), Utf8ToWide(server).c_str(), FALSE));
  ASSERT_TRUE(RunAndWait("regsvr32.exe /s \"" + server + "\""));
  const std::string classKey = std::string("CLSID\\") + kServerClass;
  ASSERT_TRUE(KeyExists(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32"));

  struct Case {
    TUnitKind kind;
    // RemoveActiveXItem and RemoveBHOItem share this signature; the third argument is the removal
    // context, and {} passes a default one.
    bool (*remove)(TUnitInfo&, std::string&, const TRemovalContext&);
  };
  for (const Case& c : {Case{ukActiveX, RemoveActiveXItem}, Case{ukBHO, RemoveBHOItem}}) {
    // The first case deletes the file, so it is copied and registered again before the second.
    if (!FileThere(server)) {
      ASSERT_TRUE(CopyFileW(Utf8ToWide(BuildPath("tests/removal/nbcomserver.dll")).c_str(), Utf8ToWide(server).c_str(), FALSE));
      ASSERT_TRUE(RunAndWait("regsvr32.exe /s \"" + server + "\""));
    }
    TUnitInfo item;
    item.Kind = c.kind;
    item.CLSID = kServerClass;
    item.FileName = server;
    std::string outcome;
    EXPECT_TRUE(c.remove(item, outcome, {})) << c.kind;
    EXPECT_EQ(outcome, "removed, file deleted");
    EXPECT_FALSE(FileThere(server));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, classKey)) << "the server's own unregistration ran before the deletion";
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "NettlebaneTest.Server.1"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kServerLibraryKey));
  }
  // Removes whatever an unmet expectation left behind.
  for (const char* key : {classKey.c_str(), "NettlebaneTest.Server.1", "NettlebaneTest.Server", kServerLibraryKey})
    RegDeleteTreeW(HKEY_CLASSES_ROOT, Utf8ToWide(key).c_str());
}

// One library serving two classes: removing one of them takes only its own
// keys (its class, the ProgIDs that name it back), never the library or what
// the library's unregistration would take, because the other class still uses
// it. Once it is the only user, its removal unregisters and deletes the file.
// A file Windows protects (an answer Wine cannot give: given here) stays too.
TEST(RemovalRoutines, AServerFileThatOtherClassesOrWindowsNeedStays) {
  const std::string server = TempPath(Unique("nbshared") + ".dll");
  ASSERT_TRUE(CopyFileW(Utf8ToWide(BuildPath("tests/removal/nbcomserver.dll")).c_str(), Utf8ToWide(server).c_str(), FALSE));
  ASSERT_TRUE(RunAndWait("regsvr32.exe /s \"" + server + "\""));
  // The second class id keeps the fixed prefix and ends in the process id as 12 hex digits:
  // process 4242 (0x1092) gives "...-000000001092}".
  char second[64];
  std::snprintf(second, sizeof second, "{6E627465-7374-4E42-9C0D-%012lX}", GetCurrentProcessId());
  const std::string classKey = std::string("CLSID\\") + kServerClass;
  const std::string secondKey = std::string("CLSID\\") + second;
  // The default value of its InprocServer32 names the same file, so two classes now share one
  // server.
  ASSERT_TRUE(CreateKey(HKEY_CLASSES_ROOT, secondKey + "\\InprocServer32"));
  {
    TRegKey inproc = OpenRegKey(kRegClassesRoot, secondKey + "\\InprocServer32");
    ASSERT_TRUE(inproc && WriteRegString(inproc.get(), "", server));
  }
  const auto classItem = [&](const std::string& id) {
    TUnitInfo item;
    item.Kind = ukActiveX;
    item.CLSID = id;
    item.FileName = server;
    return item;
  };

  TUnitInfo threat = classItem(kServerClass);
  std::string outcome;
  TRemovalContext protectedFile;
  // The context's file-facts callback is replaced by one whose answer has its first field true,
  // which marks the file as protected by Windows.
  protectedFile.ServerFileFacts = [](const TUnitInfo&, const std::string&) { return TServerFileFacts{true, {}}; };
  EXPECT_TRUE(RemoveActiveXItem(threat, outcome, protectedFile));
  EXPECT_EQ(outcome, "removed its keys only: Windows protects its file");
  EXPECT_TRUE(FileThere(server));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, classKey));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "NettlebaneTest.Server.1"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kServerLibraryKey)) << "the library's type library is not the class's";

  // Registering again restores the first class's keys that the step above removed; the second
  // class still names the file.
  ASSERT_TRUE(RunAndWait("regsvr32.exe /s \"" + server + "\""));  // the class is back
  threat = classItem(kServerClass);
  EXPECT_TRUE(RemoveActiveXItem(threat, outcome, {}));  // the system is asked
  // The outcome names the other class that still uses the file.
  EXPECT_EQ(outcome, std::string("removed its keys only: its file also serves class ") + second);
  EXPECT_TRUE(FileThere(server));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, classKey));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, secondKey + "\\InprocServer32"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kServerLibraryKey));

  // With the first class gone, the second is the file's only user, so its removal goes on to
  // delete the file.
  TUnitInfo last = classItem(second);
  EXPECT_TRUE(RemoveActiveXItem(last, outcome, {}));
  EXPECT_EQ(outcome, "removed, file deleted");
  EXPECT_FALSE(FileThere(server));

  // Removes whatever an unmet expectation left behind.
  for (const std::string& key : {classKey, secondKey, std::string("NettlebaneTest.Server.1"),
                                 std::string("NettlebaneTest.Server"), std::string(kServerLibraryKey)})
    RegDeleteTreeW(HKEY_CLASSES_ROOT, Utf8ToWide(key).c_str());
  DeleteFileW(Utf8ToWide(server).c_str());
}

// A file held open for writing with read sharing only cannot be deleted now, so it is scheduled
// for deletion at restart. The machine's pending-rename list is read first, up to 64 KiB, and
// restored afterwards.
TEST(RemovalRoutines, AFileInUseIsDeletedAtRestartAndSaysSo) {
  const std::string file = TempPath(Unique("nbheld") + ".dll");
  TFileHandle held(CreateFileW(Utf8ToWide(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held.valid());
  // The pending list lives in the machine's registry; it is put back as it was.
  const wchar_t* sessionKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  std::vector<BYTE> before(65536);
  DWORD beforeSize = static_cast<DWORD>(before.size()), type = 0;
  const bool hadList = RegGetValueW(HKEY_LOCAL_MACHINE, sessionKey, L"PendingFileRenameOperations", RRF_RT_ANY, &type,
                                    before.data(), &beforeSize) == ERROR_SUCCESS;

  // This call already schedules the file; the BHO removal of the same file must then report the
  // restart deletion in its outcome.
  EXPECT_EQ(DeleteServerFile(file), TFileDeletion::AtRestart);
  TUnitInfo item;
  item.Kind = ukBHO;
  item.FileName = file;
  std::string outcome;
  EXPECT_TRUE(RemoveBHOItem(item, outcome));
  EXPECT_EQ(outcome, "removed, file deleted at restart");

  TRegKey session;
  RegOpenKeyExW(HKEY_LOCAL_MACHINE, sessionKey, 0, KEY_ALL_ACCESS, session.put());
  // Restores the earlier list exactly, or removes the value if there was none before.
  if (hadList)
    RegSetValueExW(session.get(), L"PendingFileRenameOperations", 0, type, before.data(), beforeSize);
  else
    RegDeleteValueW(session.get(), L"PendingFileRenameOperations");
  held.reset();
  DeleteFileW(Utf8ToWide(file).c_str());
  // A file that is already missing counts as deleted.
  EXPECT_EQ(DeleteServerFile(file), TFileDeletion::Deleted) << "a file already gone";

  // A server path naming a folder: nothing is deleted or scheduled, the removal fails.
  const std::string folder = TempPath(Unique("nbfolder.dll"));
  ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(folder).c_str(), nullptr));
  EXPECT_EQ(DeleteServerFile(folder), TFileDeletion::Failed);
  item.FileName = folder;
  EXPECT_FALSE(RemoveBHOItem(item, outcome));
  EXPECT_EQ(outcome, "not removed: the file could not be deleted");
  EXPECT_TRUE(FileThere(folder));
  RemoveDirectoryW(Utf8ToWide(folder).c_str());
}

// Returns the service's current state, or 0 when the query fails. No SERVICE_* state is 0, so a
// failing query keeps WaitForState polling until its deadline.
DWORD ServiceState(SC_HANDLE service) {
  SERVICE_STATUS status{};
  return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

// Polls every 20 ms until the state is reached, or returns false once 10 s have passed;
// GetTickCount64 does not wrap the way the 32-bit count does.
bool WaitForState(SC_HANDLE service, DWORD state) {
  const ULONGLONG deadline = GetTickCount64() + kStateChangeTimeoutMs;
  while (ServiceState(service) != state) {
    if (GetTickCount64() > deadline) return false;
    Sleep(20);
  }
  return true;
}

// A demand-start service of its own process, running the inventory tests' service program with
// "run", is started and then removed. It must end up stopped, with its Services key gone and no
// notice raised.
TEST(RemovalRoutines, ServiceIsStoppedAndItsKeyDeleted) {
  const std::string name = Unique("NbRemovalSvc");
  const std::string image = "\"" + BuildPath("tests/inventory/nbtestsvc.exe") + "\" run";
  TServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  ASSERT_TRUE(manager.valid());
  TServiceHandle service(CreateServiceW(manager.get(), Utf8ToWide(name).c_str(), Utf8ToWide(name).c_str(),
                                        SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                        SERVICE_ERROR_IGNORE, Utf8ToWide(image).c_str(), nullptr, nullptr, nullptr,
                                        nullptr, nullptr));
  ASSERT_TRUE(service.valid());
  ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr) && WaitForState(service.get(), SERVICE_RUNNING));

  TUnitInfo item;
  item.Kind = ukService;
  item.Name = name;
  std::string outcome;
  std::vector<std::string> notices;
  // The context is given an empty first field and a notice callback that collects each text; the
  // test expects it to stay empty.
  EXPECT_TRUE(RemoveServiceItem(item, outcome, {"", [&notices](const std::string& text) { notices.push_back(text); }}));
  EXPECT_EQ(ServiceState(service.get()), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\" + name));
  EXPECT_TRUE(notices.empty());
  // Unregisters the service if the removal left it registered; the handle itself closes when the
  // test ends.
  DeleteService(service.get());
}

// InstallRemovalRoutines hands the engine the routines with a default context. RemoveItem(0)
// removes the only item added, and LastOutcome carries the routine's text.
TEST(RemovalRoutines, TheEngineRunsTheInstalledRoutines) {
  TMalwareCollector engine;
  InstallRemovalRoutines(engine, {});
  const std::string id = "{" + Unique("NbTestEngineClass") + "}";
  ASSERT_TRUE(CreateKey(HKEY_CLASSES_ROOT, "CLSID\\" + id + "\\X"));
  TUnitInfo item;
  item.Kind = ukActiveX;
  item.Status = usThreat;
  item.CLSID = id;
  engine.AddItem(item);
  EXPECT_TRUE(engine.RemoveItem(0));
  EXPECT_EQ(engine.LastOutcome, "removed, class key deleted");
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\" + id));
}

}  // namespace

// Another loaded user's own class is listed with that user and its class root,
// and a removal deletes it from that user's classes hive, not from the current
// user's classes, where a class of the same id stays.
TEST(RemovalRoutines, AnotherUsersClassIsListedWithItsUserAndRemovedFromItsHive) {
  const std::string pid = std::to_string(GetCurrentProcessId());
  // A made-up SID-like hive name that includes the process id.
  const std::string hive = "S-1-5-21-77-77-78-" + pid;
  // The id ends with "0000" and then the process id, left-padded with zeros to 8 digits and cut to
  // 8: pid 4242 gives "000000004242".
  const std::string id = "{6E627465-7374-4E42-9C20-0000" + std::string(8 - std::min<std::size_t>(8, pid.size()), '0') +
                         pid.substr(0, 8) + "}";
  // The destructor runs even when an ASSERT leaves the test early, removing both made-up hives and
  // the current user's class of the same id.
  struct Cleanup {
    std::string hive, id;
    ~Cleanup() {
      RegDeleteTreeA(HKEY_USERS, hive.c_str());
      RegDeleteTreeA(HKEY_USERS, (hive + "_Classes").c_str());
      RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + id).c_str());
    }
  } cleanup{hive, id};
  // Three keys are created: a Software key at the made-up hive's root, that user's class in its
  // "_Classes" hive with default value "Theirs", and a class of the same id in HKEY_CLASSES_ROOT
  // named "Mine".
  for (const auto& [root, path, name] : {std::tuple{HKEY_USERS, hive + "\\Software", std::string()},
                                         std::tuple{HKEY_USERS, hive + "_Classes\\CLSID\\" + id, std::string("Theirs")},
                                         std::tuple{HKEY_CLASSES_ROOT, "CLSID\\" + id, std::string("Mine")}}) {
    TRegKey key;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    if (!name.empty()) {
      ASSERT_TRUE(WriteRegString(key.get(), "", name));
    }
  }

  // The whole ActiveX inventory is collected, then filtered to the test's id; exactly two entries
  // must match.
  ActiveXCollector().Collect();
  std::vector<TUnitInfo> ours;
  for (int i = 0; i < ActiveXCollector().Count(); ++i)
    if (ActiveXCollector().Items(i).CLSID == id) ours.push_back(ActiveXCollector().Items(i));
  ASSERT_EQ(ours.size(), 2u);
  // The collection order is not relied on; each entry is told apart by its name.
  const TUnitInfo& theirs = ours[0].Name == "Theirs" ? ours[0] : ours[1];
  const TUnitInfo& mine = ours[0].Name == "Theirs" ? ours[1] : ours[0];
  EXPECT_EQ(theirs.User, hive);  // no account of that SID on this machine
  EXPECT_EQ(theirs.RootKey, kRegUsers);
  EXPECT_EQ(theirs.RegKey, "\\" + hive + "_Classes");
  EXPECT_EQ(mine.Name, "Mine");
  EXPECT_EQ(mine.User, "");

  // ClassRootOf gives the item's own class root, so the delete acts on that user's classes hive
  // while the same id in HKEY_CLASSES_ROOT stays.
  EXPECT_TRUE(DeleteCLSIDKey(theirs.CLSID, theirs.View, ClassRootOf(theirs)));
  EXPECT_FALSE(OpenRegKey(kRegUsers, hive + "_Classes\\CLSID\\" + id));
  EXPECT_TRUE(OpenRegKey(kRegClassesRoot, "CLSID\\" + id));
}

// A server registered in one view under C:\windows\system32 is the file of
// that view: an x86_64 removal of a 32-bit registration deletes the SysWOW64
// file and never System32's own, and the other way round. Where the view's
// own file is missing, the other folder's file of that name stays.
TEST(RemovalRoutines, AServerFileIsDeletedInTheFolderItsViewMeans) {
  // Two different DLLs, so that the copies of one name in System32 and SysWOW64 are distinct
  // files.
  const std::string system32Copy = BuildPath("tests/update/verfix_ms.dll");
  const std::string syswow64Copy = BuildPath("tests/update/verfix_21003.dll");
  struct Case {
    TUnitKind kind;
    bool (*remove)(TUnitInfo&, std::string&, const TRemovalContext&);
    TRegView view;
    // Which folders hold a copy before the removal runs.
    bool inSystem32, inSysWow64;  // the copies there before
    bool system32Stays, syswow64Stays;
    const char* outcome;
  };
  const Case cases[] = {
      {ukActiveX, RemoveActiveXItem, TRegView::Bits32, true, true, true, false, "removed, file deleted"},
      {ukBHO, RemoveBHOItem, TRegView::Bits32, true, true, true, false, "removed, file deleted"},
      {ukActiveX, RemoveActiveXItem, TRegView::Bits64, true, true, false, true, "removed, file deleted"},
      {ukBHO, RemoveBHOItem, TRegView::Default, true, true, false, true, "removed, file deleted"},
      // No file of the view: the class key is what goes, and there is none.
      {ukActiveX, RemoveActiveXItem, TRegView::Bits32, true, false, true, false, "not removed: no class key to delete"},
      // Its file is gone already; System32's of that name is another file.
      {ukBHO, RemoveBHOItem, TRegView::Bits32, true, false, true, false, "removed, file deleted"},
      {ukBHO, RemoveBHOItem, TRegView::Bits64, false, true, false, true, "removed, file deleted"},
  };
  // The round number makes each case's file name distinct and appears in the trace.
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(UnitKindNames[c.kind]) + " in the " + std::string(RegViewName(c.view)) + " view, case " +
                 std::to_string(round));
    // An empty source path puts no copy in that folder.
    TSystemFolderTwins twins("remove" + std::to_string(round++), c.inSystem32 ? system32Copy : "",
                             c.inSysWow64 ? syswow64Copy : "");
    ASSERT_TRUE(twins.ok());
    TUnitInfo item;
    item.Kind = c.kind;
    item.CLSID = "{" + Unique("NbNoSuchClass") + "}";
    item.FileName = twins.Registered();
    item.View = c.view;
    std::string outcome;
    // The return value is not checked here; the outcome text and the files that remain carry the
    // expectations.
    c.remove(item, outcome, {});
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(TSystemFolderTwins::Exists(twins.InSystem32()), c.system32Stays);
    EXPECT_EQ(TSystemFolderTwins::Exists(twins.InSysWow64()), c.syswow64Stays);
    // The removal leaves the item's FileName as registered; the folder its view means is not
    // written back.
    EXPECT_EQ(item.FileName, twins.Registered());
  }
}

// A startup removal ends the process that runs the file of the item's view,
// as the system names its image: the one started from SysWOW64 for a 32-bit
// registration naming System32, while the one of System32's own file runs on.
TEST(RemovalRoutines, AStartupRemovalEndsTheProcessOfTheFileItsViewMeans) {
  const std::string sleeper = BuildPath("tests/removal/nbsleeper.exe");
  // The same sleeper is copied into both folders as an .exe, so two processes run files of one
  // name.
  TSystemFolderTwins twins("run", sleeper, sleeper, ".exe");
  ASSERT_TRUE(twins.ok());
  const std::string runKey = "Software\\NettlebaneTests\\" + Unique("RunView");
  struct Case {
    TRegView view;
    bool system32Ends, syswow64Ends;
  };
  // The Bits32 case must end only the SysWOW64 process; the Bits64 case must end only the System32
  // one.
  for (const Case& c : {Case{TRegView::Bits32, false, true}, Case{TRegView::Bits64, true, false}}) {
    SCOPED_TRACE(std::string(RegViewName(c.view)) + " view");
    // Created again for each case, since the end of each case deletes the tree.
    ASSERT_TRUE(CreateKey(HKEY_CURRENT_USER, runKey, "Threat"));
    std::vector<TKernelHandle> processes;
    for (const std::string& program : {twins.InSystem32(), twins.InSysWow64()}) {
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION info{};
      std::wstring line = L"\"" + Utf8ToWide(program) + L"\"";
      ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                                 &startup, &info));
      // The thread handle closes at the end of this iteration; only the process handle is kept.
      TKernelHandle thread(info.hThread);
      processes.emplace_back(info.hProcess);
    }
    Sleep(300);

    TUnitInfo item;
    item.Kind = ukStartup;
    item.Name = "Threat";
    item.FileName = twins.Registered();
    item.View = c.view;
    item.RootKey = kRegCurrentUser;
    item.RegKey = "\\" + runKey;
    std::string outcome;
    EXPECT_TRUE(RemoveStartupItem(item, outcome)) << outcome;
    // A process that must end gets up to 5 s. One that must run on is checked after 300 ms, or at
    // once when the other wait has already given it time.
    const DWORD waited = c.system32Ends ? 5000 : 300;
    EXPECT_EQ(WaitForSingleObject(processes[0].get(), waited) == WAIT_OBJECT_0, c.system32Ends);
    EXPECT_EQ(WaitForSingleObject(processes[1].get(), c.syswow64Ends ? 5000 : 0) == WAIT_OBJECT_0, c.syswow64Ends);
    // Both processes are ended and waited for, so none still runs before the next case.
    for (TKernelHandle& process : processes) {
      TerminateProcess(process.get(), 0);
      WaitForSingleObject(process.get(), 5000);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, Utf8ToWide(runKey).c_str());
  }
}
