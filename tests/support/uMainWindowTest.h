#pragma once
// The real main window for the tests of its pages under Wine, and the prepared
// prefix their real scans find: startup entries and browser helper objects that
// the sample databases judge Threat, Secure, Suspicious and Unknown.
//
// TMainWindowTest makes the data module and the window in the build's program
// folder (the sample databases load by bare name from the current directory),
// with no scan, update or log of its own at start-up; a test changes what it
// needs after SetUp, a fixture what it needs before (options_). TPreparedPrefix
// adds the entries for as long as it lives.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/win32/dmMain.h"
#include "app/win32/frmMain.h"
#include "removal/uMalwareCollector.h"
#include "settings/uSettings.h"
#include "support/uTestPaths.h"
#include "widgets/win32/uApplication.h"

// A cell of a report list as the list itself hands it out (at most 1023 characters).
inline std::string ItemText(HWND list, int row, int column) {
  char text[1024] = {};
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
  return text;
}

// A scan of the test prefix walks every registered class: on a loaded test
// machine that takes tens of seconds.
inline constexpr DWORD kRealScanTimeoutMs = 120000;

inline constexpr char kPrefixRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kPrefixBhoKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";

struct TPrefixRunEntry {
  const char* name;
  const char* command;
};
// Names and files the sample startup database knows: a threat, a legitimate
// entry, an imitation it cannot place, and one it does not know.
inline constexpr TPrefixRunEntry kPrefixRunEntries[] = {
    {"WinLogon Loader", "C:\\windows\\svch0st.exe -start"},
    {"Notepad", "notepad.exe"},
    {"SysTray Helper", "C:\\windows\\system32\\systray32.exe"},
    {"Unlisted Tool", "C:\\Tools\\unlisted.exe /tray"},
};
inline constexpr char kPrefixThreatName[] = "WinLogon Loader";
inline constexpr char kPrefixUnknownName[] = "Unlisted Tool";

struct TPrefixBho {
  const char* clsid;
  const char* name;
  const char* server;
};
// The sample database's threat, suspicious and unknown-origin helpers.
inline constexpr TPrefixBho kPrefixBhos[] = {
    {"{5C1A2B3D-0000-4E11-9ABC-00AA00BB0001}", "Home Page Keeper", "C:\\windows\\system32\\hpkeeper.dll"},
    {"{5C1A2B3D-0000-4E11-9ABC-00AA00BB0002}", "Visit Recorder", "C:\\windows\\system32\\visitrec.dll"},
    {"{5C1A2B3D-0000-4E11-9ABC-00AA00BB0003}", "Shopping Companion", "C:\\Program Files\\Shop\\shopbho.dll"},
};

// The entries above in the prefix while it lives; removed again after.
class TPreparedPrefix {
public:
  TPreparedPrefix() {
    for (const TPrefixRunEntry& e : kPrefixRunEntries) SetString(HKEY_CURRENT_USER, kPrefixRunKey, e.name, e.command);
    for (const TPrefixBho& b : kPrefixBhos) {
      SetString(HKEY_LOCAL_MACHINE, std::string(kPrefixBhoKey) + b.clsid, nullptr, "");
      SetString(HKEY_CLASSES_ROOT, std::string("CLSID\\") + b.clsid, nullptr, b.name);
      SetString(HKEY_CLASSES_ROOT, std::string("CLSID\\") + b.clsid + "\\InprocServer32", nullptr, b.server);
    }
  }
  ~TPreparedPrefix() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPrefixRunKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      for (const TPrefixRunEntry& e : kPrefixRunEntries) RegDeleteValueA(key, e.name);
      RegCloseKey(key);
    }
    for (const TPrefixBho& b : kPrefixBhos) {
      RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kPrefixBhoKey) + b.clsid).c_str());
      RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + b.clsid).c_str());
    }
  }
  TPreparedPrefix(const TPreparedPrefix&) = delete;
  TPreparedPrefix& operator=(const TPreparedPrefix&) = delete;

private:
  static void SetString(HKEY root, const std::string& path, const char* name, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
  }
};

// What a fixture changes in the window CreateMainWindow makes: set in the
// fixture's constructor, or by a test before it makes the window again.
struct TMainWindowOptions {
  // The folder the databases load from by bare name while the window is made;
  // empty: the current directory, as it is (a folder the test chose, or the
  // test entry's own folder, where no database lies).
  std::string databaseDir = BuildPath("src");
  // Shown and settled at once; off for the tests that change a setting or a
  // hook the showing reads, and then show it themselves (ShowAndSettle).
  bool show = true;
};

class TMainWindowTest : public ::testing::Test {
protected:
  void SetUp() override { CreateMainWindow(); }
  void TearDown() override { DestroyMainWindow(); }

  // The window, shown and settled unless options_ say otherwise; the sound and
  // the description window stay quiet unless a test plugs its own in.
  void CreateMainWindow() {
    Application().Initialize();
    // A window an earlier test closed ended the application; modal windows
    // would end at once.
    Application().ClearTerminated();
    dataModule_ = std::make_unique<TDataModuleMain>();
    DataModuleMain = dataModule_.get();
    if (options_.databaseDir.empty()) {
      form_ = std::make_unique<TFormMain>();
    } else {
      char previous[MAX_PATH];
      GetCurrentDirectoryA(MAX_PATH, previous);
      SetCurrentDirectoryA(options_.databaseDir.c_str());
      form_ = std::make_unique<TFormMain>();
      SetCurrentDirectoryA(previous);
    }
    // Loaded with the window: no scan, update or log file of its own.
    Settings().ScanOnStartup = false;
    Settings().AutoUpdate = false;
    Settings().AutoLog = false;
    RealShowDescription = Page().ShowDescription;
    Page().ShowDescription = [](const TUnitInfo&) { return 0; };
    Page().OnThreatSound = [] {};
    if (options_.show) ShowAndSettle();
  }
  void ShowAndSettle() {
    form_->Show();
    Application().ProcessMessages();
  }
  void DestroyMainWindow() {
    form_.reset();
    DataModuleMain = nullptr;
    dataModule_.reset();
    MalwareCollector().Clear();
    // The removal routines and process steps a test may have plugged in.
    TMalwareCollector& engine = MalwareCollector();
    for (TRemovalRoutine* routine :
         {&engine.RemoveStartup, &engine.RemoveActiveX, &engine.RemoveBHO, &engine.RemoveService})
      *routine = nullptr;
    for (TProcessStep* step : {&engine.CloseBrowsers, &engine.CloseExplorer, &engine.StartExplorer}) *step = nullptr;
  }

  TScanPage& Page() { return *form_->ScanPage; }
  // Until the scan has finished and its thread is released.
  bool WaitForScanEnd(DWORD timeoutMs = kRealScanTimeoutMs) {
    return Application().ProcessMessagesUntil([this] { return Page().ScanDone && !Page().ScanThread; }, timeoutMs);
  }
  // Starts a scan with the page's own action and waits for its end.
  bool RunScan(DWORD timeoutMs = kRealScanTimeoutMs) {
    Page().actStartScan.Execute();
    return WaitForScanEnd(timeoutMs);
  }

  TMainWindowOptions options_;
  std::unique_ptr<TDataModuleMain> dataModule_;
  std::unique_ptr<TFormMain> form_;
  // The page's own description window (modal over the main window), for the
  // tests that drive it.
  std::function<int(const TUnitInfo&)> RealShowDescription;
};
