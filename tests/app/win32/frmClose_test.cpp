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

#include "db/uBaseDB.h"
#include "scan/uScanState.h"
#include "support/uMainWindowTest.h"
#include "support/uScanFakes.h"
#include "support/uStoredSettings.h"
#include "support/uUpdateServer.h"
#include "util/win32/uHandles.h"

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
// Closed after its scan has ended, nothing is left to wait for: the process ends at once.
constexpr DWORD kIdleProcessEndBoundMs = 5000;
// Closed during an update, whatever its server does: the request is dropped, not waited for.
constexpr DWORD kUpdateProcessEndBoundMs = 5000;
// How long a stalling server keeps its request open: far beyond every bound above.
constexpr int kStallSeconds = 90;
constexpr DWORD kWindowSearchMs = 10000;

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

class CloseDuringScanTest : public TMainWindowTest {
protected:
  void SetUp() override {
    CreateMainWindow();
    Application().SetMainForm(form_.get());
  }
  void TearDown() override {
    DestroyMainWindow();
    Application().SetMainForm(nullptr);
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);  // left by closing the main window
  }
  std::string Caption() const { return form_->ScanPage->ProgressBarScan->Text(); }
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

// A visible top-level window of the process: its main window (no owner), or a
// window that one owns (owned); null when there is none.
HWND VisibleWindowOf(DWORD processId, bool owned) {
  struct TFind {
    DWORD pid;
    bool owned;
    HWND found;
  } find{processId, owned, nullptr};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* f = reinterpret_cast<TFind*>(p);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid != f->pid || !IsWindowVisible(w) || (GetWindow(w, GW_OWNER) != nullptr) != f->owned) return TRUE;
        f->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

HWND WaitForWindowOf(DWORD processId, bool owned, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  HWND window = VisibleWindowOf(processId, owned);
  while (!window && GetTickCount64() < deadline) {
    Sleep(50);
    window = VisibleWindowOf(processId, owned);
  }
  return window;
}

// The program started from the build folder: it scans at start-up (a fresh
// user's settings); its log files are deleted at the end.
class TProgramRun {
public:
  TProgramRun() : logsBefore_(LogFiles()) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::string line = "\"" + BuildPath("src/Nettlebane.exe") + "\"";
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return;
    process_.reset(info.hProcess);
    thread_.reset(info.hThread);
    id_ = info.dwProcessId;
    threadId_ = info.dwThreadId;
    WaitForInputIdle(process_.get(), kWindowSearchMs);
  }
  ~TProgramRun() {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.get(), 9);
      WaitForSingleObject(process_.get(), kWindowSearchMs);
    }
    // A stopped scan still writes its log (logging is on for a fresh user): not left behind.
    for (const std::string& log : LogFiles())
      if (std::find(logsBefore_.begin(), logsBefore_.end(), log) == logsBefore_.end()) DeleteFileA(log.c_str());
  }
  bool Started() const { return static_cast<bool>(process_); }
  DWORD Id() const { return id_; }
  DWORD MainThreadId() const { return threadId_; }
  // True when the process ended within the time.
  bool Ends(DWORD timeoutMs) { return WaitForSingleObject(process_.get(), timeoutMs) == WAIT_OBJECT_0; }

private:
  std::vector<std::string> logsBefore_;
  TKernelHandle process_, thread_;
  DWORD id_ = 0;
  DWORD threadId_ = 0;
};

struct TMoment {
  const char* name;
  // Reached while the window handles messages after the scan started.
  std::function<bool(TScanPage&)> reached;
  // Done once the moment is reached, before the close.
  std::function<void(TScanPage&)> then;
};

}  // namespace

TEST_F(CloseDuringScanTest, ClosingAtAnyMomentOfARealScanReturnsWithinABound) {
  const TMoment moments[] = {
      {"at once, before the first event", [](TScanPage&) { return true; }, nullptr},
      {"during the inventory",
       [](TScanPage& p) { return p.ProgressBarScan->Text() == "(Service section) Please waiting..."; }, nullptr},
      {"in a pause",
       [](TScanPage& p) { return p.ProgressBarScan->Text() == "Scan Service Items..."; },
       [](TScanPage& p) {
         p.actPauseScan.Execute();
         Application().ProcessMessagesUntil([] { return false; }, 300);  // the worker settles in its pause
       }},
      {"during the last section",
       [](TScanPage& p) { return p.ProgressBarScan->Text() == "Scan Startup Items..."; }, nullptr},
      {"right after the finish event, its release still queued", [](TScanPage& p) { return p.ScanDone; }, nullptr},
  };
  for (const TMoment& moment : moments) {
    SCOPED_TRACE(moment.name);
    if (!form_) SetUp();
    form_->ScanPage->actStartScan.Execute();  // the window's own StartScan and handlers
    ASSERT_TRUE(form_->ScanPage->ScanThread);
    // Checked after every message, so a moment is caught while it lasts.
    bool reached = moment.reached(Page());
    const ULONGLONG deadline = GetTickCount64() + kMomentTimeoutMs;
    while (!reached && GetTickCount64() < deadline) {
      MSG msg;
      if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      reached = moment.reached(Page());
    }
    ASSERT_TRUE(reached) << "last caption: " << Caption();
    if (moment.then) moment.then(Page());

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

// A worker held in a system call that does not return (a file check on a
// network host that does not answer) cannot be had on demand under Wine: a
// stand-in collector stands for that call, blocked on an event until the test
// lets it go, as in the scan thread's own tests. The window, its scan page and
// their handlers are the real ones; only the scan's collectors and rules are
// stand-ins (they outlive the worker, as the process's own do). The close gives
// up on the worker after the thread's stop bound (shortened here); the worker,
// let go once the window and its page are gone and their memory overwritten,
// ends without reaching them.
TEST_F(CloseDuringScanTest, ClosingWhileTheWorkerIsHeldInASystemCallReturnsWithinTheBound) {
  // The stop bound of this scan, in place of kStopWaitMs.
  constexpr DWORD kShortStopWaitMs = 400;
  // The stand-in lets go by itself after this long, so a close that waits for
  // the worker shows as a slow close rather than a hang (below the watchdog).
  constexpr DWORD kHeldAtMostMs = 20000;
  TFakeCollector bho, services, activeX, startup;
  TFakeRules rules;
  services.names = {"T1"};
  TKernelHandle entered(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  TKernelHandle release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  TKernelHandle worker;
  bool laterCollectorRan = false;
  bho.onCollect = [&] {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), worker.put(), SYNCHRONIZE, FALSE,
                    0);
    SetEvent(entered.get());
    WaitForSingleObject(release.get(), kHeldAtMostMs);
  };
  for (TFakeCollector* later : {&services, &activeX, &startup}) later->onCollect = [&] { laterCollectorRan = true; };
  Page().NewScanThread = [&] {
    auto thread = std::make_unique<TThreadProcess>(TScanCollectors{&bho, &services, &activeX, &startup}, rules);
    thread->SetFixedPauses(false);
    thread->SetStopWait(kShortStopWaitMs);
    return thread;
  };

  Page().actStartScan.Execute();  // the page's own StartScan and handlers
  ASSERT_TRUE(Page().ScanThread);
  ASSERT_TRUE(Application().ProcessMessagesUntil(
      [&] { return WaitForSingleObject(entered.get(), 0) == WAIT_OBJECT_0; }, kMomentTimeoutMs));
  Application().ProcessMessagesUntil([] { return false; }, 100);  // the section's caption shown
  EXPECT_EQ(Caption(), "(BHO section) Please waiting...");

  {
    TWatchdog watchdog;
    const ULONGLONG start = GetTickCount64();
    form_->Close();
    const ULONGLONG took = GetTickCount64() - start;
    EXPECT_GE(took + 50, kShortStopWaitMs);  // it did wait for the worker (timer slack allowed)...
    EXPECT_LT(took, kShortStopWaitMs + kCloseBoundMs);  // ...once, for its bound
  }
  EXPECT_TRUE(form_->Closed());
  EXPECT_EQ(Page().ScanThread, nullptr);
  EXPECT_FALSE(Page().Scanning);
  EXPECT_TRUE(Application().Terminated());
  ASSERT_TRUE(worker);
  EXPECT_EQ(WaitForSingleObject(worker.get(), 0), WAIT_TIMEOUT);  // still held: abandoned, not ended
  EXPECT_TRUE(ScanInProgress());  // it may still read the databases

  // The window, its page and the data module go; their memory is reused.
  const ULONGLONG destroyStart = GetTickCount64();
  TearDown();
  EXPECT_LT(GetTickCount64() - destroyStart, kCloseBoundMs);  // no second wait for the worker
  std::vector<std::unique_ptr<unsigned char[]>> reuse;
  for (const std::size_t size : {sizeof(TFormMain), sizeof(TScanPage), sizeof(TThreadProcess)}) {
    for (int i = 0; i < 64; ++i) {
      reuse.emplace_back(new unsigned char[size]);
      std::fill_n(reuse.back().get(), size, 0xFF);
    }
  }

  SetEvent(release.get());
  EXPECT_EQ(WaitForSingleObject(worker.get(), kCloseBoundMs), WAIT_OBJECT_0);
  Application().ProcessMessagesUntil([] { return false; }, 100);  // stale posts run nothing
  EXPECT_FALSE(laterCollectorRan);  // stopped: no collection after the one it was held in
  EXPECT_FALSE(ScanInProgress());   // its run routine returned
}

// The program itself: it scans at start-up (the timer fires half a second
// after the window shows); its window closed before and during that scan, the
// process ends within a bound.
TEST(NettlebaneProcess, ClosedDuringItsStartUpScanItEnds) {
  for (const DWORD delayMs : {200u, 700u, 1000u}) {
    SCOPED_TRACE("closed after " + std::to_string(delayMs) + " ms");
    TProgramRun program;
    ASSERT_TRUE(program.Started());
    const HWND window = WaitForWindowOf(program.Id(), false, kWindowSearchMs);
    ASSERT_NE(window, nullptr);
    Sleep(delayMs);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.Ends(kProcessEndBoundMs)) << "the program was still running";
  }
}

// A scan of the prepared prefix lists threats, and its end opens the modal
// description window on the first one. Ended from outside meanwhile (a close
// sent to the main window by another program, or a quit message to its thread),
// the modal window ends and so does the process, within a bound.
TEST(NettlebaneProcess, EndedWhileItsDescriptionWindowIsOpenItEnds) {
  struct Way {
    const char* name;
    std::function<void(HWND window, DWORD thread)> end;
  };
  const Way ways[] = {
      {"close sent to the main window", [](HWND window, DWORD) { PostMessageA(window, WM_CLOSE, 0, 0); }},
      {"quit posted to its thread", [](HWND, DWORD thread) { PostThreadMessageA(thread, WM_QUIT, 0, 0); }},
  };
  const TPreparedPrefix prefix;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    TProgramRun program;
    ASSERT_TRUE(program.Started());
    const HWND window = WaitForWindowOf(program.Id(), false, kWindowSearchMs);
    ASSERT_NE(window, nullptr);
    const HWND description = WaitForWindowOf(program.Id(), true, kRealScanTimeoutMs);
    ASSERT_NE(description, nullptr) << "no description window at the end of the scan";
    EXPECT_FALSE(IsWindowEnabled(window));  // modal over it
    way.end(window, program.MainThreadId());
    EXPECT_TRUE(program.Ends(kIdleProcessEndBoundMs)) << "the program was still running";
  }
}

// The program updates at start-up against a server that stops answering in the
// middle of one of the update's requests; closed then, the program ends within
// the bound, not when the request's own time-outs run out, and the close is not
// lost (the window does not come back).
TEST(NettlebaneProcess, ClosedDuringAStalledStartUpUpdateItEnds) {
  struct Case {
    const char* what;
    std::string fault;
    const char* request;  // seen by the server when the moment has come
  };
  const std::string stall = std::to_string(kStallSeconds);
  const Case cases[] = {
      {"version check without an answer", "check_ver.php=slow:" + stall, "GET /check_ver.php"},
      {"version check stalled in its body", "check_ver.php=stall:" + stall, "GET /check_ver.php"},
      {"list stalled in its body", "updates.php=stall:" + stall, "GET /updates.php"},
      {"download stalled in its body", "updates/a.db1=stall:" + stall, "GET /updates/a.db1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TUpdateServer server("--fault " + c.fault);
    ASSERT_TRUE(server.ok());
    ASSERT_EQ(WriteStringToFile(server.dir() + "updates\\a.db1", EncodeContainer("x\tX\tx.exe\tc\r\n", "2900000").bytes),
              TFileError::None);
    TStoredSettings settings({"AutoUpdate", "ScanOnStartup", "UpdateServer", "LastCheck"});
    ASSERT_TRUE(settings.ok());
    settings.SetNumber("AutoUpdate", 1);
    settings.SetNumber("ScanOnStartup", 0);
    settings.SetText("UpdateServer", server.Url());
    TProgramRun program;
    ASSERT_TRUE(program.Started());
    const HWND window = WaitForWindowOf(program.Id(), false, kWindowSearchMs);
    ASSERT_NE(window, nullptr);
    const ULONGLONG deadline = GetTickCount64() + kMomentTimeoutMs;
    while (server.Requests().find(c.request) == std::string::npos && GetTickCount64() < deadline) Sleep(50);
    ASSERT_NE(server.Requests().find(c.request), std::string::npos) << server.Requests();
    Sleep(300);  // the client is waiting for the server now
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.Ends(kUpdateProcessEndBoundMs)) << "the program was still running";
  }
}
