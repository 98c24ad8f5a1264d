// Closing the real main window at several moments of a real scan, with the
// window's own handlers: the close returns within a bound, the scan is stopped
// and released, and nothing is left running. A watchdog ends this test program
// with a message if a close never returns (the fault it guards against spun
// in a wait for ever).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/win32/dmMain.h"
#include "app/win32/frmMain.h"
#include "removal/uMalwareCollector.h"
#include "settings/uSettings.h"
#include "support/uRunProcess.h"
#include "support/uTestPaths.h"
#include "widgets/win32/uApplication.h"

namespace {

// A close that stops a running scan waits for the collector or item at hand;
// a few seconds cover the slowest step of a scan of the test prefix.
constexpr DWORD kCloseBoundMs = 5000;
constexpr DWORD kWatchdogMs = 60000;
constexpr DWORD kMomentTimeoutMs = 30000;
// The whole program, closed from outside: the collector at work finishes first
// (a walk of every registered class), then the process exits. On a loaded test
// machine that walk alone can take several seconds; the fault this guards
// against left the process spinning for good.
constexpr DWORD kProcessEndBoundMs = 30000;

// Ends the process if it is not cancelled in time: a hung close would
// otherwise hold the whole test run until its time limit.
class TWatchdog {
public:
  TWatchdog() : cancel_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    thread_.reset(CreateThread(nullptr, 0, &TWatchdog::Main, cancel_.get(), 0, nullptr));
  }
  ~TWatchdog() {
    SetEvent(cancel_.get());
    WaitForSingleObject(thread_.get(), kWatchdogMs);
  }

private:
  static DWORD WINAPI Main(LPVOID cancel) {
    if (WaitForSingleObject(static_cast<HANDLE>(cancel), kWatchdogMs) == WAIT_TIMEOUT) {
      std::fprintf(stderr, "frmClose_test: closing the window never returned\n");
      std::fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 3);
    }
    return 0;
  }
  TKernelHandle cancel_, thread_;
};

class CloseDuringScanTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application().Initialize();
    dataModule_ = std::make_unique<TDataModuleMain>();
    DataModuleMain = dataModule_.get();
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    SetCurrentDirectoryA(BuildPath("src").c_str());
    form_ = std::make_unique<TFormMain>();
    SetCurrentDirectoryA(previous);
    Settings().ScanOnStartup = false;
    Settings().AutoUpdate = false;
    Settings().AutoLog = false;  // no log files of these scans beside the test program
    form_->ScanPage->ShowDescription = [](TUnitInfo&) {};
    form_->ScanPage->OnThreatSound = [] {};
    Application().SetMainForm(form_.get());
    form_->Show();
    Application().ProcessMessages();
  }
  void TearDown() override {
    form_.reset();
    Application().SetMainForm(nullptr);
    DataModuleMain = nullptr;
    dataModule_.reset();
    MalwareCollector().Clear();
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);  // left by closing the main window
  }
  std::string Caption() const { return form_->ScanPage->ProgressBarScan->Text(); }

  std::unique_ptr<TDataModuleMain> dataModule_;
  std::unique_ptr<TFormMain> form_;
};

// The log files beside the program under test, by full path.
std::vector<std::string> LogFiles() {
  const std::string folder = BuildPath("src/logs") + "\\";
  std::vector<std::string> files;
  WIN32_FIND_DATAA found;
  TFindHandle find(FindFirstFileA((folder + "*.log").c_str(), &found));
  if (!find) return files;
  do {
    files.push_back(folder + found.cFileName);
  } while (FindNextFileA(find.get(), &found));
  return files;
}

struct TMoment {
  const char* name;
  // Reached while the window handles messages after the scan started.
  std::function<bool(TFormMain&)> reached;
  // Done once the moment is reached, before the close.
  std::function<void(TFormMain&)> then;
};

}  // namespace

TEST_F(CloseDuringScanTest, ClosingAtAnyMomentOfARealScanReturnsWithinABound) {
  const TMoment moments[] = {
      {"at once, before the first event", [](TFormMain&) { return true; }, nullptr},
      {"during the inventory",
       [](TFormMain& f) { return f.ScanPage->ProgressBarScan->Text() == "(Service section) Please waiting..."; }, nullptr},
      {"in a pause",
       [](TFormMain& f) { return f.ScanPage->ProgressBarScan->Text() == "Scan Service Items..."; },
       [](TFormMain& f) {
         f.ScanPage->actPauseScan.Execute();
         Application().ProcessMessagesUntil([] { return false; }, 300);  // the worker settles in its pause
       }},
      {"during the last section", [](TFormMain& f) { return f.ScanPage->ProgressBarScan->Text() == "Scan Startup Items..."; },
       nullptr},
      {"right after the finish event, its release still queued", [](TFormMain& f) { return f.ScanPage->ScanDone; }, nullptr},
  };
  for (const TMoment& moment : moments) {
    SCOPED_TRACE(moment.name);
    if (!form_) SetUp();
    form_->ScanPage->actStartScan.Execute();  // the window's own StartScan and handlers
    ASSERT_TRUE(form_->ScanPage->ScanThread);
    // Checked after every message, so a moment is caught while it lasts.
    bool reached = moment.reached(*form_);
    const ULONGLONG deadline = GetTickCount64() + kMomentTimeoutMs;
    while (!reached && GetTickCount64() < deadline) {
      MSG msg;
      if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      reached = moment.reached(*form_);
    }
    ASSERT_TRUE(reached) << "last caption: " << Caption();
    if (moment.then) moment.then(*form_);

    TWatchdog watchdog;
    const ULONGLONG start = GetTickCount64();
    form_->Close();
    const ULONGLONG took = GetTickCount64() - start;
    EXPECT_LT(took, kCloseBoundMs);
    EXPECT_TRUE(form_->Closed());
    EXPECT_EQ(form_->ScanPage->ScanThread, nullptr);  // stopped, joined and released
    EXPECT_TRUE(form_->ScanPage->ScanDone);
    EXPECT_TRUE(Application().Terminated());
    // Messages still queued (a release posted by the finish event) run nothing harmful.
    Application().ProcessMessagesUntil([] { return false; }, 100);
    TearDown();
  }
}

// The program itself: it scans at start-up (the timer fires half a second
// after the window shows); its window closed before and during that scan, the
// process ends within a bound. Later moments are covered in-process above: a
// scan of the test prefix lists threats, and its end opens the modal
// description window, which a close sent from outside does not end.
TEST(NettlebaneProcess, ClosedDuringItsStartUpScanItEnds) {
  const std::string program = BuildPath("src/Nettlebane.exe");
  for (const DWORD delayMs : {200u, 700u, 1000u}) {
    SCOPED_TRACE("closed after " + std::to_string(delayMs) + " ms");
    const std::vector<std::string> logsBefore = LogFiles();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::string line = "\"" + program + "\"";
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    TKernelHandle process(info.hProcess), thread(info.hThread);
    WaitForInputIdle(process.get(), 10000);
    // Its main window: the visible top-level window of that process.
    HWND window = nullptr;
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (!window && GetTickCount64() < deadline) {
      struct TFind { DWORD pid; HWND found; } find{info.dwProcessId, nullptr};
      EnumWindows(
          [](HWND w, LPARAM p) -> BOOL {
            auto* f = reinterpret_cast<TFind*>(p);
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid != f->pid || !IsWindowVisible(w) || GetWindow(w, GW_OWNER)) return TRUE;
            f->found = w;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&find));
      window = find.found;
      if (!window) Sleep(50);
    }
    ASSERT_NE(window, nullptr);
    Sleep(delayMs);
    PostMessageA(window, WM_CLOSE, 0, 0);
    const DWORD waited = WaitForSingleObject(process.get(), kProcessEndBoundMs);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.get(), 9);
    EXPECT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "the program was still running";
    // A stopped scan still writes its log (logging is on in a fresh prefix): not left behind.
    for (const std::string& log : LogFiles())
      if (std::find(logsBefore.begin(), logsBefore.end(), log) == logsBefore.end()) DeleteFileA(log.c_str());
  }
}
