// The scan thread for real: a worker thread whose events run on this thread.
#include "scan/win32/uThreadProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <string>
#include <vector>

#include "support/uScanFakes.h"
#include "util/uErrors.h"
#include "util/win32/uSystemError.h"

namespace {

struct TThreadFixture {
  // Declared before the thread, so they outlive it.
  std::vector<std::string> events;
  bool offMainThread = false;
  const DWORD mainThread = GetCurrentThreadId();
  TFakeCollector bho, services, activeX, startup;
  TFakeRules rules;
  TThreadProcess thread{{&bho, &services, &activeX, &startup}, rules};

  TThreadFixture() {
    thread.SetFixedPauses(false);
    auto note = [this](const std::string& e) {
      if (GetCurrentThreadId() != mainThread) offMainThread = true;
      events.push_back(e);
    };
    thread.OnSectionProgress = [note](TThreadProcess&, const std::string&, std::int32_t ci, std::int32_t pos) {
      note("SP " + std::to_string(pos * 100 / ci));
    };
    thread.OnStatus = [note](TThreadProcess&, const std::string& text) { note("S " + text); };
    thread.OnProgress = [note](TThreadProcess&, const std::string&, std::int32_t ci, std::int32_t pos) {
      note("P " + std::to_string(ci) + "/" + std::to_string(pos));
    };
    thread.OnItemFound = [note](TThreadProcess&, TUnitInfo& item, std::int32_t pos) {
      note("F " + item.Name + "/" + std::to_string(pos));
    };
    thread.OnFinish = [note](TThreadProcess&) { note("FIN"); };
  }
  // Handles messages until the run has finished or the time is up.
  bool PumpUntilFinished(DWORD ms) {
    const ULONGLONG deadline = GetTickCount64() + ms;
    while (GetTickCount64() < deadline) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      if (thread.Finished()) return true;
      Sleep(1);
    }
    return false;
  }
  size_t Count(const std::string& e) const { return static_cast<size_t>(std::count(events.begin(), events.end(), e)); }
};

}  // namespace

TEST(ThreadProcess, EventsRunOnTheOwnersThreadInOrder) {
  TThreadFixture f;
  f.services.names = {"a", "T1"};
  f.startup.names = {"S1", "T2"};
  f.thread.Resume();
  ASSERT_TRUE(f.PumpUntilFinished(10000));
  EXPECT_FALSE(f.offMainThread);
  const std::vector<std::string> expected = {
      "SP 10", "SP 20", "SP 60", "SP 100", "S Scan Service Items...", "P 0/0", "F T1/1", "P 1/1",
      "S Scan BHO Items...", "S Scan ActiveX Items...", "S Scan Startup Items...", "F T2/2", "P 1/2", "FIN"};
  EXPECT_EQ(f.events, expected);
}

TEST(ThreadProcess, NothingRunsBeforeResume) {
  TThreadFixture f;
  f.services.names = {"a"};
  EXPECT_FALSE(f.PumpUntilFinished(200));
  EXPECT_TRUE(f.events.empty());
}

TEST(ThreadProcess, SuspendHoldsTheRunUntilResume) {
  TThreadFixture f;
  f.services.names = {"a", "b", "c"};
  f.thread.OnProgress = [&f](TThreadProcess& t, const std::string&, std::int32_t, std::int32_t pos) {
    f.events.push_back("P " + std::to_string(pos));
    if (pos == 0) t.Suspend();
  };
  f.thread.Resume();
  EXPECT_FALSE(f.PumpUntilFinished(400));  // held after the first item
  EXPECT_TRUE(f.thread.Suspended());
  EXPECT_EQ(f.events.back(), "P 0");
  f.thread.Resume();
  ASSERT_TRUE(f.PumpUntilFinished(10000));
  EXPECT_EQ(f.Count("P 1") + f.Count("P 2"), 2u);
  EXPECT_EQ(f.Count("FIN"), 1u);
}

TEST(ThreadProcess, WaitForHandlesTheEventsOfAStoppedRun) {
  TThreadFixture f;
  f.services.names = {"a", "b", "c"};
  f.thread.SetFixedPauses(true);  // the stop arrives during a real pause
  f.thread.Resume();
  Sleep(150);
  f.thread.Terminate();
  f.thread.WaitFor();  // does not deadlock although the worker waits for its handlers
  EXPECT_TRUE(f.thread.Finished());
  EXPECT_EQ(f.Count("FIN"), 1u);
  EXPECT_EQ(f.events.back(), "FIN");
}

TEST(ThreadProcess, AbandonReleasesAWorkerWaitingForItsHandler) {
  TThreadFixture f;
  f.services.names = {"a", "b"};
  f.thread.Resume();
  // Nobody handles messages here: the worker waits in its first event.
  Sleep(100);
  EXPECT_FALSE(f.thread.Finished());
  f.thread.Terminate();
  f.thread.Abandon();
  const ULONGLONG start = GetTickCount64();
  while (!f.thread.Finished() && GetTickCount64() - start < 5000) Sleep(5);
  EXPECT_TRUE(f.thread.Finished());
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);  // stale posts run nothing
  EXPECT_TRUE(f.events.empty());
}

TEST(ThreadProcess, DestroyingARunningScanDoesNotHang) {
  auto f = std::make_unique<TThreadFixture>();
  f->services.names = {"a"};
  f->thread.Resume();
  Sleep(50);
  f.reset();  // owner gone mid-run: abandons, stops and joins
  SUCCEED();
}

namespace {

// Stand-ins for the calls that build the bridge: the real ones cannot be made
// to fail on demand, under Wine or on Windows. Each counts the calls, fails the
// one asked for as the system would, and keeps what it made, so the test can
// see that it was released.
struct TCallLog {
  int failAt = 0;
  int calls = 0;
  std::vector<HANDLE> events;
  std::vector<HWND> windows;
  std::vector<HANDLE> threads;
};
TCallLog gCalls;

bool FailThisCall() {
  if (++gCalls.calls != gCalls.failAt) return false;
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return true;
}

HANDLE WINAPI StandInEvent(LPSECURITY_ATTRIBUTES security, BOOL manual, BOOL initial, LPCSTR name) {
  if (FailThisCall()) return nullptr;
  gCalls.events.push_back(CreateEventA(security, manual, initial, name));
  return gCalls.events.back();
}

HWND WINAPI StandInWindow(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                          int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (FailThisCall()) return nullptr;
  gCalls.windows.push_back(
      CreateWindowExA(exStyle, className, title, style, x, y, width, height, parent, menu, instance, param));
  return gCalls.windows.back();
}

HANDLE WINAPI StandInThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE start,
                            LPVOID param, DWORD flags, LPDWORD id) {
  if (FailThisCall()) return nullptr;
  HANDLE thread = CreateThread(security, stack, start, param, flags, id);
  HANDLE watch = nullptr;  // our own handle on it, to see it end
  DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &watch, SYNCHRONIZE, FALSE, 0);
  gCalls.threads.push_back(watch);
  return thread;
}

bool HandleIsOpen(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != FALSE;
}

}  // namespace

// Each call that builds the bridge failing in turn: construction fails with one
// error naming the call and the system's reason, nothing after it is tried, and
// what was made before it is released (no event, window or thread left to wait
// on or spin).
TEST(ThreadProcess, ACreationFailureFailsConstructionWithOneClearErrorAndLeavesNothing) {
  TFakeCollector bho, services, activeX, startup;
  TFakeRules rules;
  const TThreadProcessCalls calls{&StandInEvent, &StandInWindow, &StandInThread};
  struct Case { int failAt; const char* call; };
  const Case cases[] = {{1, "CreateEventA"}, {2, "CreateEventA"}, {3, "CreateWindowExA"}, {4, "CreateThread"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failAt);
    gCalls = {};
    gCalls.failAt = c.failAt;
    std::string error = "(nothing raised)";
    try {
      TThreadProcess thread({&bho, &services, &activeX, &startup}, rules, {}, calls);
    } catch (const ENbError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, std::string("Cannot start the scan: ") + c.call + " failed. " +
                         SystemErrorText(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(gCalls.calls, c.failAt);
    for (HANDLE event : gCalls.events) EXPECT_FALSE(HandleIsOpen(event));
    for (HWND window : gCalls.windows) EXPECT_FALSE(IsWindow(window));
  }

  // The same calls succeeding make a scan that runs; once it is gone, so is all it made.
  gCalls = {};
  std::vector<std::string> events;
  {
    TThreadProcess thread({&bho, &services, &activeX, &startup}, rules, {}, calls);
    thread.SetFixedPauses(false);
    thread.OnFinish = [&](TThreadProcess&) { events.push_back("FIN"); };
    thread.Resume();
    thread.WaitFor();
  }
  EXPECT_EQ(events, std::vector<std::string>{"FIN"});
  EXPECT_EQ(gCalls.calls, 4);
  for (HANDLE event : gCalls.events) EXPECT_FALSE(HandleIsOpen(event));
  for (HWND window : gCalls.windows) EXPECT_FALSE(IsWindow(window));
  ASSERT_EQ(gCalls.threads.size(), 1u);
  EXPECT_EQ(WaitForSingleObject(gCalls.threads[0], 0), WAIT_OBJECT_0);
  CloseHandle(gCalls.threads[0]);
}

// A worker held in a call that does not return (here a collector waiting for
// the test) does not hold its owner: the destructor gives up after its bound.
// The worker, let go later, ends without reaching the object that is gone
// (its memory is overwritten first) and raises no event.
TEST(ThreadProcess, TheDestructorGivesUpOnAStuckWorkerAndTheWorkerEndsSafely) {
  TFakeCollector bho, services, activeX, startup;  // outlive the worker, as the factory's do
  TFakeRules rules;
  TKernelHandle entered(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  TKernelHandle release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  TKernelHandle worker;
  bho.onCollect = [&] {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), worker.put(), SYNCHRONIZE, FALSE,
                    0);
    SetEvent(entered.get());
    WaitForSingleObject(release.get(), 60000);
  };
  std::vector<std::string> events;
  auto thread = std::make_unique<TThreadProcess>(TScanCollectors{&bho, &services, &activeX, &startup}, rules);
  thread->SetFixedPauses(false);
  thread->SetStopWait(300);
  thread->OnSectionProgress = [&](TThreadProcess&, const std::string&, std::int32_t, std::int32_t) {
    events.push_back("SP");
  };
  thread->OnFinish = [&](TThreadProcess&) { events.push_back("FIN"); };
  thread->Resume();
  const ULONGLONG deadline = GetTickCount64() + 10000;
  while (WaitForSingleObject(entered.get(), 0) != WAIT_OBJECT_0 && GetTickCount64() < deadline) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(1);
  }
  ASSERT_EQ(WaitForSingleObject(entered.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(events, std::vector<std::string>{"SP"});

  const ULONGLONG start = GetTickCount64();
  thread.reset();
  const ULONGLONG took = GetTickCount64() - start;
  EXPECT_GE(took, 250u);
  EXPECT_LT(took, 5000u);

  std::vector<std::unique_ptr<unsigned char[]>> reuse;
  for (int i = 0; i < 256; ++i) {
    reuse.emplace_back(new unsigned char[sizeof(TThreadProcess)]);
    std::fill_n(reuse.back().get(), sizeof(TThreadProcess), 0xFF);
  }
  SetEvent(release.get());
  EXPECT_EQ(WaitForSingleObject(worker.get(), 10000), WAIT_OBJECT_0);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_EQ(events, std::vector<std::string>{"SP"});
}

// The bounded wait: it handles the run's events while it waits (the stopped
// run's finish event), returns true once the run routine has returned, and
// false when its time is up with the worker held in a call that does not
// return (a collector waiting for the test stands in for a system call that
// does not come back: one cannot be had on demand under Wine).
TEST(ThreadProcess, ABoundedWaitEndsAtItsBoundAndHandlesEventsMeanwhile) {
  constexpr DWORD kBoundMs = 300;
  struct Case {
    const char* name;
    bool held;
  };
  const Case cases[] = {{"a run that ends", false}, {"a worker held in its collection", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeCollector bho, services, activeX, startup;  // outlive the worker
    TFakeRules rules;
    TKernelHandle entered(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    TKernelHandle release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    TKernelHandle worker;
    bho.onCollect = [&] {
      DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), worker.put(), SYNCHRONIZE,
                      FALSE, 0);
      SetEvent(entered.get());
      WaitForSingleObject(release.get(), 60000);
    };
    std::vector<std::string> events;
    auto thread = std::make_unique<TThreadProcess>(TScanCollectors{&bho, &services, &activeX, &startup}, rules);
    thread->SetFixedPauses(false);
    thread->SetStopWait(kBoundMs);
    thread->OnSectionProgress = [&](TThreadProcess&, const std::string&, std::int32_t, std::int32_t) {
      events.push_back("SP");
    };
    thread->OnFinish = [&](TThreadProcess&) { events.push_back("FIN"); };
    thread->Resume();
    const ULONGLONG enterDeadline = GetTickCount64() + 10000;
    while (WaitForSingleObject(entered.get(), 0) != WAIT_OBJECT_0 && GetTickCount64() < enterDeadline) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      Sleep(1);
    }
    ASSERT_EQ(WaitForSingleObject(entered.get(), 0), WAIT_OBJECT_0);
    thread->Terminate();  // inside its first collection
    if (!c.held) SetEvent(release.get());  // let go now: the run ends at once
    const ULONGLONG start = GetTickCount64();
    const bool ended = thread->WaitFor(kBoundMs);
    const ULONGLONG took = GetTickCount64() - start;
    EXPECT_EQ(ended, !c.held);
    EXPECT_EQ(thread->Finished(), !c.held);
    EXPECT_LT(took, kBoundMs + 2000);
    if (c.held) {
      EXPECT_GE(took + 50, kBoundMs);  // timer slack allowed
      thread->SetStopWait(0);  // the bound is spent
      thread.reset();
      SetEvent(release.get());
      EXPECT_EQ(WaitForSingleObject(worker.get(), 10000), WAIT_OBJECT_0);
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      EXPECT_EQ(events, std::vector<std::string>{"SP"});  // abandoned: no finish event
    } else {
      // The finish event runs only when this thread handles it: inside the wait.
      EXPECT_EQ(events, (std::vector<std::string>{"SP", "FIN"}));
    }
  }
}
