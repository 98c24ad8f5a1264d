// The scan thread for real: a worker thread whose events run on this thread.
#include "scan/win32/uThreadProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <string>
#include <vector>

#include "support/uScanFakes.h"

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
