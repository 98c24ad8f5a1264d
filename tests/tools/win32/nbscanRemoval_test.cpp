// nbscan --remove-threats, --quarantine-list and --restore end to end under
// Wine: threats planted in the prefix (a Run value, a COM server of our own
// registered through the registration tool), found by a real scan with
// databases of the test's own, removed, listed and put back.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "db/uBaseDB.h"
#include "removal/win32/uQuarantineStore.h"
#include "support/uForgedEntry.h"
#include "support/uRunProcess.h"
#include "support/uTestPaths.h"
#include "util/uText.h"
#include "util/uUtils.h"
#include "util/win32/uCngCrypto.h"
#include "util/win32/uHandles.h"
#include "util/win32/uProcessRun.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uWideText.h"

namespace {

// Used under HKEY_CURRENT_USER by the fixture and the first test, and under HKEY_LOCAL_MACHINE by
// the view test and the forged Run value, so both Run keys share this relative path.
const std::string kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Each browser helper is a subkey of this list named by its braced class id; the view test creates
// one per helper class in that class's view.
const std::string kHelpers = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
// The class the fixture server registers (tests/removal/fixtures/nbcomserver.c).
constexpr char kServerClass[] = "6E627465-7374-4E42-9C0D-3C0C5E4F1301";
// kServerClass is kept bare because the database record takes it unbraced and the registry paths
// add the braces themselves; this one is only used braced, under TypeLib in TearDown.
constexpr char kServerLibrary[] = "{6E627465-7374-4E42-9C0D-3C0C5E4F1302}";

// Splits nbscan output into lines, dropping a trailing CR and every empty line, so
// "a\r\n\r\nb\r\n" gives {"a", "b"} and a list's size equals its entry count.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// SetUp must run first: every path and name the tests use comes from dir_ and the process id, so
// parallel test processes do not share folders or Run values.
class NbscanRemoval : public ::testing::Test {
protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW returns a path ending in a backslash, so dir_ ends in one too; Folder depends
    // on that when it drops the last character.
    dir_ = WideToUtf8(temp) + "nbscan-removal-" + std::to_string(GetCurrentProcessId()) + "\\";
    // The result is not checked, so a folder left over from an earlier run with the same process
    // id is simply reused.
    CreateDirectoryW(Utf8ToWide(dir_).c_str(), nullptr);
    // The quarantine folder sits inside dir_, so TearDown's remove_all also takes whatever nbscan
    // quarantined.
    quarantine_ = dir_ + "quarantine\\";
    valueName_ = "NbRemoveMe-" + std::to_string(GetCurrentProcessId());
    // The space in the file name makes regsvr32 and the restored InprocServer32 path deal with a
    // quoted path.
    server_ = dir_ + "nbthreat server.dll";
  }
  // Runs even after a failed assertion, so a test that stops between removal and restore does not
  // leave its Run value or class registered; the return values are ignored because nbscan may
  // already have removed them.
  void TearDown() override {
    if (TRegKey run = OpenRegKey(kRegCurrentUser, kRunKey)) RegDeleteValueW(run.get(), Utf8ToWide(valueName_).c_str());
    for (const std::string& key : {std::string("CLSID\\{") + kServerClass + "}", std::string("NettlebaneTest.Server.1"),
                                   std::string("NettlebaneTest.Server"), std::string("TypeLib\\") + kServerLibrary})
      RegDeleteTreeW(HKEY_CLASSES_ROOT, Utf8ToWide(key).c_str());
    std::error_code ignored;
    // The error_code overload keeps a missing or locked folder from throwing out of TearDown.
    std::filesystem::remove_all(PathOfText(dir_), ignored);
  }
  // The records are wrapped by EncodeContainer before being written; an ASSERT inside this helper
  // returns only from the helper, not from the test.
  void WriteDB(const char* file, const std::string& records) {
    ASSERT_EQ(WriteStringToFile(dir_ + file, EncodeContainer(records, "46000").bytes), TFileError::None);
  }
  // A folder argument without its trailing backslash: before a closing quote
  // the backslash would escape it.
  static std::string Folder(const std::string& dir) { return "\"" + dir.substr(0, dir.size() - 1) + "\""; }
  // Every call passes --no-wait and the same quarantine folder, so the list, restore and delete
  // calls see the entries that the removal run wrote; callers quote any argument of their own.
  TProcessResult Nbscan(const std::string& arguments) {
    return RunProcess("\"" + BuildPath("src/nbscan.exe") + "\" --no-wait --quarantine-dir " + Folder(quarantine_) + " " +
                      arguments);
  }
  // Returns "" when the Run key or the value is missing, and for an empty value, so "" after
  // removal means the value is gone.
  std::string RunValue() {
    TRegKey run = OpenRegKey(kRegCurrentUser, kRunKey);
    return run && RegValueExists(run.get(), valueName_) ? ReadRegString(run.get(), valueName_) : "";
  }

  std::string dir_, quarantine_, valueName_, server_;
};

TEST_F(NbscanRemoval, ThreatsAreRemovedQuarantinedListedAndRestored) {
  // In these databases the 'X' rows are the ones the tests expect nbscan to report as threats; a
  // startup record matches part of the value's name and its file.
  WriteDB("dbase.nb1", "NbRemoveMe\tX\tnbremoveme.exe\tplanted\r\n");
  // The class id goes into the record without braces.
  WriteDB("dbase.nb3", std::string("Nb test server\tX\t") + kServerClass + "\tnbthreat\tplanted\r\n");
  // The path names a folder that does not exist: a Startup removal only takes the registry value,
  // so its output line has no "file deleted".
  const std::string command = "C:\\Nowhere\\NbRemoveMe.exe /quiet";
  {
    // The inner scope closes the Run key before nbscan runs.
    TRegKey run;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Utf8ToWide(kRunKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              run.put(), nullptr),
              ERROR_SUCCESS);
    const std::wstring data = Utf8ToWide(command);
    // The byte count includes the terminating NUL: the 32-character command gives 33 * 2 = 66
    // bytes.
    RegSetValueExW(run.get(), Utf8ToWide(valueName_).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  }
  // The scan removes a copy, not the built fixture; FALSE lets the copy overwrite a leftover file.
  ASSERT_TRUE(CopyFileW(Utf8ToWide(BuildPath("tests/removal/nbcomserver.dll")).c_str(), Utf8ToWide(server_).c_str(),
                        FALSE));
  // Read before the scan so the restored file can be compared byte for byte.
  const TReadFileResult serverBytes = ReadFileToString(server_);
  // With /s regsvr32 shows no dialog; the server's own registration writes the CLSID keys that the
  // scan finds.
  ASSERT_TRUE(RunAndWait("regsvr32.exe /s \"" + server_ + "\""));

  const TProcessResult removed = Nbscan("--remove-threats --db-dir " + Folder(dir_));
  EXPECT_EQ(removed.exitCode, 1u) << removed.out;  // threats were found, every removal done
  EXPECT_NE(removed.out.find("removed\tStartup\t" + valueName_), std::string::npos) << removed.out;
  // An ActiveX removal also deletes the server file, which the FileExists check below confirms.
  EXPECT_NE(removed.out.find("removed, file deleted\tActiveX\t"), std::string::npos) << removed.out;
  EXPECT_EQ(RunValue(), "");
  EXPECT_FALSE(FileExists(server_));
  EXPECT_FALSE(OpenRegKey(kRegClassesRoot, std::string("CLSID\\{") + kServerClass + "}"));

  const TProcessResult listed = Nbscan("--quarantine-list");
  EXPECT_EQ(listed.exitCode, 0u) << listed.out;
  const std::vector<std::string> entries = Lines(listed.out);
  // One entry for each removed threat: the Run value and the class.
  ASSERT_EQ(entries.size(), 2u) << listed.out;
  for (const std::string& entry : entries) {
    EXPECT_NE(entry.find("\tquarantined\t"), std::string::npos) << entry;
    // An entry's id is its first tab-separated field.
    const TProcessResult restored = Nbscan("--restore " + entry.substr(0, entry.find('\t')));
    EXPECT_EQ(restored.exitCode, 0u) << restored.out;
  }
  EXPECT_EQ(RunValue(), command);
  EXPECT_EQ(ReadFileToString(server_).data, serverBytes.data);
  TRegKey server = OpenRegKey(kRegClassesRoot, std::string("CLSID\\{") + kServerClass + "}\\InprocServer32");
  ASSERT_TRUE(server);
  // Compared case-insensitively because the registered path may differ from server_ only in letter
  // case.
  EXPECT_EQ(LowerCaseAscii(ReadRegString(server.get(), "")), LowerCaseAscii(server_));

  // Restoring an entry a second time is refused with exit code 2.
  const TProcessResult again = Nbscan("--restore " + entries[0].substr(0, entries[0].find('\t')));
  EXPECT_EQ(again.exitCode, 2u) << "restored already: " << again.out;
  // An id with a relative-path part is refused with the same code.
  EXPECT_EQ(Nbscan("--restore ..\\x").exitCode, 2u);

  // An entry that was already restored can still be deleted, with exit code 0.
  const TProcessResult deleted = Nbscan("--quarantine-delete " + entries[0].substr(0, entries[0].find('\t')));
  EXPECT_EQ(deleted.exitCode, 0u) << deleted.out;
  const std::vector<std::string> left = Lines(Nbscan("--quarantine-list").out);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].substr(0, left[0].find('\t')), entries[1].substr(0, entries[1].find('\t')));
  // Each id is quoted so the empty one still reaches nbscan as an argument; all three are refused
  // and the list keeps its one entry.
  for (const char* id : {"..\\x", "missing", ""}) EXPECT_EQ(Nbscan(std::string("--quarantine-delete \"") + id + "\"").exitCode, 2u) << id;
  EXPECT_EQ(Lines(Nbscan("--quarantine-list").out).size(), 1u);
}

// A 64-bit system has two registry views, and Windows starts and loads from
// both. Values and classes in the 32-bit view only, the 64-bit view only, and
// both (same names) are each listed once with their view; a removal takes the
// threat rows' own view and leaves the same name in the other; a restore puts
// each back in its view.
TEST_F(NbscanRemoval, BothRegistryViewsAreListedRemovedAndRestoredApart) {
  const std::string pid = std::to_string(GetCurrentProcessId());
  const std::string twin = "NbViewTwin-" + pid, only32 = "NbViewOnly32-" + pid;
  // Class ids of this test: 32-bit only (a threat), 64-bit only, and both.
  auto Id = [](int n) {
    char id[48];
    // The digit n goes into the fourth group and the process id into the last 12 hex digits, for
    // example n = 2 and pid 0x1A4 give {6E627465-7374-4E42-9C12-0000000001A4}; 38 characters fit
    // the 48-byte buffer.
    snprintf(id, sizeof id, "{6E627465-7374-4E42-9C1%d-%012lX}", n, static_cast<unsigned long>(GetCurrentProcessId()));
    return std::string(id);
  };
  const std::string a32 = Id(1), a64 = Id(2), both = Id(3);
  const std::string h32 = Id(4), h64 = Id(5), hBoth = Id(6);  // browser helper objects
  // Startup records match a part of the value's name and its file; class records the class id.
  WriteDB("dbase.nb1", "NbView\tX\tnbviewthreat.exe\tplanted\r\n");
  // substr(1, 36) strips the braces. The expected rows show 'X' giving Threat and 'L' giving
  // Secure.
  WriteDB("dbase.nb3", "Nb view threat\tX\t" + a32.substr(1, 36) + "\tnbview\tplanted\r\n" +
                           "Nb view 64\tL\t" + a64.substr(1, 36) + "\tnbview\tknown\r\n" +
                           "Nb view both\tL\t" + both.substr(1, 36) + "\tnbview\tknown\r\n");
  // In dbase.nb2 an "O" record gives the helper Suspicious and an "L" record gives it Secure, as
  // the expected rows show.
  WriteDB("dbase.nb2", "O " + h32.substr(1, 36) + "  watched\r\nL " + h64.substr(1, 36) + "  known\r\nL " +
                           hBoth.substr(1, 36) + "  known\r\n");
  struct Value {
    REGSAM view;
    std::string name, data;
  };
  // twin exists in both views with different data, and only the 64-bit data names the listed file;
  // the expected rows show it as a threat there and Unknown in the 32-bit view.
  const std::vector<Value> values = {{KEY_WOW64_64KEY, twin, "C:\\Nowhere\\nbviewthreat.exe"},
                                     {KEY_WOW64_32KEY, twin, "C:\\Nowhere\\nbviewclean.exe"},
                                     {KEY_WOW64_32KEY, only32, "C:\\Nowhere\\nbviewthreat.exe /32"}};
  // Creates or opens the machine Run key in the given view; the result is not checked, so a
  // failure shows up later as a null key.
  auto runKey = [&](REGSAM view) {
    TRegKey key;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, Utf8ToWide(kRunKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                    key.put(), nullptr);
    return key;
  };
  // "(none)" keeps an absent value apart from an empty one.
  auto valueIn = [&](REGSAM view, const std::string& name) {
    TRegKey key = runKey(view);
    return RegValueExists(key.get(), name) ? ReadRegString(key.get(), name) : std::string("(none)");
  };
  auto classIn = [&](REGSAM view, const std::string& id) {
    TRegKey key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, Utf8ToWide("CLSID\\" + id).c_str(), 0, KEY_READ | view, key.put()) ==
           ERROR_SUCCESS;
  };
  // Declared after the names and values it captures by reference, so it is destroyed before them;
  // its destructor also runs when an ASSERT below returns early.
  struct Cleanup {
    std::function<void()> run;
    ~Cleanup() { run(); }
  } cleanup{[&] {
    for (const Value& v : values) RegDeleteValueW(runKey(v.view).get(), Utf8ToWide(v.name).c_str());
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      TRegKey classes;
      // A view whose CLSID key cannot be opened is skipped.
      if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_ALL_ACCESS | view, classes.put()) != ERROR_SUCCESS) continue;
      for (const std::string& id : {a32, a64, both, h32, h64, hBoth}) DeleteRegKeyTree(classes.get(), id, view);
      TRegKey helpers;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Utf8ToWide(kHelpers).c_str(), 0, KEY_ALL_ACCESS | view, helpers.put()) ==
          ERROR_SUCCESS) {
        for (const std::string& id : {h32, h64, hBoth}) DeleteRegKeyTree(helpers.get(), id, view);
      }
    }
  }};
  for (const Value& v : values) {
    const std::wstring data = Utf8ToWide(v.data);
    ASSERT_EQ(RegSetValueExW(runKey(v.view).get(), Utf8ToWide(v.name).c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  struct Class {
    REGSAM view;
    std::string id, name;
  };
  // both and hBoth carry a different name in each view, so the listing shows which view each row
  // came from.
  const std::vector<Class> classes = {{KEY_WOW64_32KEY, a32, "Nb class 32"},
                                      {KEY_WOW64_64KEY, a64, "Nb class 64"},
                                      {KEY_WOW64_64KEY, both, "Nb class both 64"},
                                      {KEY_WOW64_32KEY, both, "Nb class both 32"},
                                      {KEY_WOW64_32KEY, h32, "Nb helper 32"},
                                      {KEY_WOW64_64KEY, h64, "Nb helper 64"},
                                      {KEY_WOW64_64KEY, hBoth, "Nb helper both 64"},
                                      {KEY_WOW64_32KEY, hBoth, "Nb helper both 32"}};
  for (const Class& c : classes) {
    TRegKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, Utf8ToWide("CLSID\\" + c.id).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS | c.view, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    // The class key's default value is the name the listing shows.
    ASSERT_TRUE(WriteRegString(key.get(), "", c.name));
    // Only a class with a server file is listed.
    TRegKey server;
    ASSERT_EQ(RegCreateKeyExW(key.get(), L"InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS | c.view, nullptr,
                              server.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_TRUE(WriteRegString(server.get(), "", "C:\\Nowhere\\nbview.dll"));
    // A helper object is hooked into the browser in the view of its class.
    if (c.name.rfind("Nb helper", 0) == 0) {
      TRegKey hook;
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, Utf8ToWide(kHelpers + "\\" + c.id).c_str(), 0, nullptr, 0,
                                KEY_ALL_ACCESS | c.view, nullptr, hook.put(), nullptr),
                ERROR_SUCCESS);
    }
  }
  // Unless the prefix keeps a separate 32-bit class view, none of the per-view checks below would
  // mean anything.
  ASSERT_FALSE(classIn(KEY_WOW64_64KEY, a32)) << "the prefix has no separate 32-bit class view";

  const TProcessResult listed = Nbscan("--csv --db-dir " + Folder(dir_));
  // Status, type, name and view of each of the test's rows.
  std::vector<std::string> ours;
  // Only this test's rows are kept; ",NbView" catches both startup names, which begin with NbView.
  for (const std::string& line : Lines(listed.out)) {
    if (line.find(",NbView") == std::string::npos && line.find(",Nb class") == std::string::npos &&
        line.find(",Nb helper") == std::string::npos)
      continue;
    // Splits on every comma with no quote handling, starting from one empty field, so "a,,b" gives
    // {"a", "", "b"}.
    std::vector<std::string> fields(1);
    for (const char c : line) {
      if (c == ',') {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    // Fields 0, 1, 2 and 5 are status, type, name and view, as the expected rows show.
    ASSERT_GE(fields.size(), 11u) << line;
    ours.push_back(fields[0] + "," + fields[1] + "," + fields[2] + "," + fields[5]);
  }
  // Sorting removes the dependence on scan order; expected is already in sorted order.
  std::sort(ours.begin(), ours.end());
  const std::vector<std::string> expected = {
      "Secure,ActiveX,Nb class 64,64-bit",      "Secure,ActiveX,Nb class both 32,32-bit",
      "Secure,ActiveX,Nb class both 64,64-bit", "Secure,BHO,Nb helper 64,64-bit",
      "Secure,BHO,Nb helper both 32,32-bit",    "Secure,BHO,Nb helper both 64,64-bit",
      "Suspicious,BHO,Nb helper 32,32-bit",     "Threat,ActiveX,Nb class 32,32-bit",
      "Threat,Startup," + only32 + ",32-bit",   "Threat,Startup," + twin + ",64-bit",
      "Unknown,Startup," + twin + ",32-bit",
  };
  EXPECT_EQ(ours, expected) << listed.out;
  // The table and JSON say the same of a 32-bit-only row.
  auto lineWith = [](const std::string& text, const std::string& needle) {
    for (const std::string& line : Lines(text))
      if (line.find(needle) != std::string::npos) return line;
    return std::string();
  };
  const std::string table = Nbscan("--db-dir " + Folder(dir_)).out;
  const std::string tableRow = lineWith(table, "Nb helper 32");
  // Starts-with test: the table row must open with the status and type columns.
  EXPECT_EQ(tableRow.rfind("Suspicious  BHO", 0), 0u) << table;
  EXPECT_NE(tableRow.find("32-bit        Browser Helper Objects"), std::string::npos) << table;
  const std::string json = Nbscan("--json --db-dir " + Folder(dir_)).out;
  const std::string object = lineWith(json, "\"name\": \"Nb helper 32\"");
  EXPECT_NE(object.find("\"status\": \"Suspicious\", \"kind\": \"BHO\""), std::string::npos) << json;
  EXPECT_NE(object.find("\"view\": \"32-bit\""), std::string::npos) << json;

  const TProcessResult removed = Nbscan("--remove-threats --db-dir " + Folder(dir_));
  EXPECT_EQ(removed.exitCode, 1u) << removed.out;
  EXPECT_EQ(valueIn(KEY_WOW64_64KEY, twin), "(none)");
  EXPECT_EQ(valueIn(KEY_WOW64_32KEY, twin), "C:\\Nowhere\\nbviewclean.exe");  // the other view's stays
  EXPECT_EQ(valueIn(KEY_WOW64_32KEY, only32), "(none)");
  // A removal takes only the rows marked Threat; the class in both views, listed Secure, stays in
  // both views.
  EXPECT_FALSE(classIn(KEY_WOW64_32KEY, a32));
  EXPECT_TRUE(classIn(KEY_WOW64_64KEY, both));
  EXPECT_TRUE(classIn(KEY_WOW64_32KEY, both));

  const std::vector<std::string> entries = Lines(Nbscan("--quarantine-list").out);
  // Three removals: the 64-bit twin value, only32 and the 32-bit class a32.
  ASSERT_EQ(entries.size(), 3u) << removed.out;
  for (const std::string& entry : entries) {
    const TProcessResult restored = Nbscan("--restore " + entry.substr(0, entry.find('\t')));
    EXPECT_EQ(restored.exitCode, 0u) << restored.out;
  }
  EXPECT_EQ(valueIn(KEY_WOW64_64KEY, twin), "C:\\Nowhere\\nbviewthreat.exe");
  EXPECT_EQ(valueIn(KEY_WOW64_32KEY, twin), "C:\\Nowhere\\nbviewclean.exe");
  EXPECT_EQ(valueIn(KEY_WOW64_32KEY, only32), "C:\\Nowhere\\nbviewthreat.exe /32");
  // A restore writes only to the view the value was taken from.
  EXPECT_EQ(valueIn(KEY_WOW64_64KEY, only32), "(none)");  // back in its own view only
  EXPECT_TRUE(classIn(KEY_WOW64_32KEY, a32));
  EXPECT_FALSE(classIn(KEY_WOW64_64KEY, a32));
}

// What someone who can write the quarantine folder could plant for an
// administrator to restore: an entry listed as "Startup Notepad" that writes a
// Run value of the machine, an auto-start service key and a file into the
// system folder. Unsealed, sealed with another key, or a genuine entry with
// one byte of its data file changed: each is listed as unverified, refused by
// --restore with its id and the reason, and nothing of it is written; a
// genuine entry beside them restores byte for byte.
TEST_F(NbscanRemoval, ForgedAndChangedEntriesAreRefusedAndNothingIsWritten) {
  const std::string pid = std::to_string(GetCurrentProcessId());
  // The service key lies under HKEY_LOCAL_MACHINE and carries the process id, like the Run value
  // name.
  const std::string runValue = "NbForged-" + pid, service = "SYSTEM\\CurrentControlSet\\Services\\NbForgedSvc-" + pid;
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  // The target lies in the system folder, so a forged restore would write there.
  const std::string planted = WideToUtf8(system) + "\\nbforged-" + pid + ".dll";
  const std::string genuineFile = dir_ + "nbgenuine.dll";
  const std::string genuineValue = "NbGenuine-" + pid;
  auto runValueThere = [&](TRegRoot root, const std::string& name) {
    TRegKey run = OpenRegKey(root, kRunKey, KEY_READ);
    return run && RegValueExists(run.get(), name);
  };
  auto serviceThere = [&] { return static_cast<bool>(OpenRegKey(kRegLocalMachine, service, KEY_READ)); };
  // Deletes everything a restore could write, even though the test expects nothing to be written.
  struct Cleanup {
    std::function<void()> run;
    ~Cleanup() { run(); }
  } cleanup{[&] {
    if (TRegKey run = OpenRegKey(kRegLocalMachine, kRunKey)) RegDeleteValueW(run.get(), Utf8ToWide(runValue).c_str());
    if (TRegKey run = OpenRegKey(kRegCurrentUser, kRunKey))
      RegDeleteValueW(run.get(), Utf8ToWide(genuineValue).c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, Utf8ToWide(service).c_str());
    DeleteFileW(Utf8ToWide(planted).c_str());
  }};

  // Built by hand and written straight into the quarantine folder, never through nbscan.
  TQuarantineEntry forged;
  // The When text is matched literally in the listing below.
  forged.When = "2026-01-01 00:00:00";
  forged.Removal = "Startup";
  forged.Name = "Startup Notepad";
  forged.FileName = "C:\\windows\\notepad.exe";
  const std::wstring command = L"C:\\windows\\system32\\nbforged.exe";
  // Raw UTF-16 bytes with the NUL: 32 characters give 66 bytes; the factor 2 is the size of
  // wchar_t on Windows.
  const std::string commandData(reinterpret_cast<const char*>(command.c_str()), (command.size() + 1) * 2);
  forged.Keys.push_back({kRegLocalMachine, kRunKey, false, {{runValue, REG_SZ, commandData}}});
  forged.Keys.push_back({kRegLocalMachine, service, true,
                         {{"Start", REG_DWORD, std::string("\x02\0\0\0", 4)}, {"ImagePath", REG_SZ, commandData}}});
  // Pairs the target path with the data file's name inside the entry folder.
  forged.Files.push_back({planted, "file1.bin"});
  // A random key, different from the machine's quarantine key, used to seal the second forgery.
  const std::string otherKey = *SystemRandomBytes(32);
  struct Forgery {
    std::string id;
    TQuarantineMac mac;
    const char* reason;
  };
  // The first forgery is written without a MAC, the second is sealed with otherKey; each carries
  // the reason its restore should give.
  const Forgery forgeries[] = {
      {"20260101-000000-1", nullptr, "it has no manifest.mac (made by an earlier version, or the file was removed)"},
      {"20260101-000000-2", MacOfRawKey(otherKey),
       "its manifest changed, or it was made with another machine's quarantine key"},
  };
  for (const Forgery& forgery : forgeries) {
    forged.Id = forgery.id;
    // The same forged entry is written under each id.
    ASSERT_TRUE(WriteForgedEntry(quarantine_, forged, {"MZ planted"}, forgery.mac));
  }
  // Two genuine entries, sealed by this process with the machine's key; one byte
  // of the first's data file changed afterwards.
  ASSERT_EQ(WriteStringToFile(genuineFile, std::string("MZ genuine\0\xff", 12)), TFileError::None);
  {
    TRegKey run = CreateRegKey(kRegCurrentUser, kRunKey);
    ASSERT_TRUE(WriteRegString(run.get(), genuineValue, "C:\\Nowhere\\genuine.exe"));
  }
  std::vector<std::string> genuine;
  // Two entries from the same value and file; SaveValue and SaveFile come before Commit, and the
  // id is read once Commit has run.
  for (int i = 0; i < 2; ++i) {
    TUnitInfo item;
    item.Name = "genuine";
    TQuarantineWriter writer(quarantine_, "Startup", item);
    ASSERT_TRUE(writer.SaveValue(kRegCurrentUser, kRunKey, genuineValue)) << writer.Error();
    ASSERT_TRUE(writer.SaveFile(genuineFile)) << writer.Error();
    ASSERT_TRUE(writer.Commit()) << writer.Error();
    genuine.push_back(writer.Id());
  }
  // The originals are deleted, so only a restore can bring them back, and the refused restores can
  // be seen to write nothing.
  DeleteFileW(Utf8ToWide(genuineFile).c_str());
  if (TRegKey run = OpenRegKey(kRegCurrentUser, kRunKey)) RegDeleteValueW(run.get(), Utf8ToWide(genuineValue).c_str());
  const std::string changed = quarantine_ + genuine[0] + "\\file1.bin";
  std::string bytes = ReadFileToString(changed).data;
  // Flips the lowest bit of byte n / 2 of the n-byte data file, enough to break its seal.
  bytes[bytes.size() / 2] ^= 0x01;
  ASSERT_EQ(WriteStringToFile(changed, bytes), TFileError::None);

  const TProcessResult listed = Nbscan("--quarantine-list");
  EXPECT_EQ(listed.exitCode, 0u) << listed.out;
  for (const Forgery& forgery : forgeries) {
    // A forged entry is still listed, marked unverified, and stderr names it as not authenticated.
    EXPECT_NE(listed.out.find(forgery.id + "\t2026-01-01 00:00:00\tunverified\tStartup\tStartup Notepad"),
              std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("nbscan: entry " + forgery.id + " is not authenticated"), std::string::npos)
        << listed.out;
  }
  // The id and status checks search the whole output separately; they are not tied to the same
  // line.
  EXPECT_NE(listed.out.find(genuine[0] + "\t"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\tunverified\tStartup\tgenuine"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find(genuine[1] + "\t"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\tquarantined\tStartup\tgenuine"), std::string::npos) << listed.out;

  struct Refusal {
    std::string id;
    std::string reason;
  };
  std::vector<Refusal> refusals;
  for (const Forgery& forgery : forgeries) refusals.push_back({forgery.id, forgery.reason});
  // The changed genuine entry is refused as well, with a reason naming the data file.
  refusals.push_back({genuine[0], "its data file file1.bin changed"});
  for (const Refusal& refusal : refusals) {
    const TProcessResult restored = Nbscan("--restore " + refusal.id);
    EXPECT_EQ(restored.exitCode, 2u) << restored.out;
    // The reason follows "cannot restore <id>: entry <id> is not authenticated by this machine's
    // quarantine key: ".
    EXPECT_NE(restored.out.find("nbscan: cannot restore " + refusal.id + ": entry " + refusal.id +
                                " is not authenticated by this machine's quarantine key: " + refusal.reason),
              std::string::npos)
        << restored.out;
  }
  EXPECT_FALSE(runValueThere(kRegLocalMachine, runValue)) << "no Run value written";
  EXPECT_FALSE(serviceThere()) << "no service key written";
  EXPECT_FALSE(FileExists(planted)) << "no file written into the system folder";
  // The refused genuine entry wrote neither its value nor its file back.
  EXPECT_FALSE(runValueThere(kRegCurrentUser, genuineValue));
  EXPECT_FALSE(FileExists(genuineFile));

  // The untouched genuine entry, holding the same value and file, restores them exactly.
  const TProcessResult restored = Nbscan("--restore " + genuine[1]);
  EXPECT_EQ(restored.exitCode, 0u) << restored.out;
  EXPECT_EQ(ReadFileToString(genuineFile).data, std::string("MZ genuine\0\xff", 12));
  EXPECT_TRUE(runValueThere(kRegCurrentUser, genuineValue));

  // Unverified entries can still be deleted, with exit code 0.
  for (const Forgery& forgery : forgeries) EXPECT_EQ(Nbscan("--quarantine-delete " + forgery.id).exitCode, 0u);
  // The two genuine entries and the changed one's reason are left.
  EXPECT_EQ(Lines(Nbscan("--quarantine-list").out).size(), 3u);
}

}  // namespace
