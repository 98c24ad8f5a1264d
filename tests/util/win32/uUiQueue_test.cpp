// The UI queue for real: tasks posted from this thread and from others run
// here, from the message loop, in order; a closed queue, or one whose window
// is gone, runs nothing and frees what it was given.
#include "util/win32/uUiQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "util/uErrors.h"
#include "util/win32/uCallbackGuard.h"
#include "util/win32/uSystemError.h"

namespace {

constexpr char kContext[] = "Cannot test the queue";

// Dispatches this thread's messages until done() or the time is up.
template <typename Done>
bool PumpUntil(Done done, DWORD ms = 5000) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (done()) return true;
    if (GetTickCount64() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}
void PumpAll() { PumpUntil([] { return false; }, 50); }

// Fails as the system does when it has no room for another window.
HWND WINAPI NoWindow(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

// What tasks did, and on which thread.
struct TRunLog {
  std::vector<std::string> runs;
  bool offThread = false;
  const DWORD thread = GetCurrentThreadId();
  TUiTask Note(std::string name) {
    return [this, name] {
      if (GetCurrentThreadId() != thread) offThread = true;
      runs.push_back(name);
    };
  }
};

}  // namespace

TEST(UiQueue, TasksRunOnTheCreatingThreadInTheOrderPosted) {
  struct Case {
    const char* name;
    bool fromOtherThread;
  };
  for (const Case c : {Case{"posted here", false}, Case{"posted by another thread", true}}) {
    SCOPED_TRACE(c.name);
    TUiQueue queue(kContext);
    TRunLog log;
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) expected.push_back("t" + std::to_string(i));
    auto postAll = [&](const TUiPoster& poster) {
      for (const std::string& name : expected) EXPECT_TRUE(poster.Post(log.Note(name)));
    };
    if (c.fromOtherThread) {
      std::thread worker(postAll, queue.Poster());
      worker.join();
    } else {
      postAll(queue.Poster());
    }
    EXPECT_TRUE(log.runs.empty());  // nothing before the message loop runs
    EXPECT_TRUE(PumpUntil([&] { return log.runs.size() == expected.size(); }));
    EXPECT_EQ(log.runs, expected);
    EXPECT_FALSE(log.offThread);
  }
}

// A task that raises is reported through the callback guard, never unwinding
// into the system's dispatch; the tasks after it still run.
TEST(UiQueue, ATaskThatRaisesIsReportedAndTheNextStillRuns) {
  std::vector<std::string> reported;
  SetCallbackErrorHandler([&](const std::string& message) { reported.push_back(message); });
  TUiQueue queue(kContext);
  TRunLog log;
  EXPECT_TRUE(queue.Post([] { throw ENbError("task failed"); }));
  EXPECT_TRUE(queue.Post(log.Note("after")));
  EXPECT_TRUE(PumpUntil([&] { return !log.runs.empty(); }));
  SetCallbackErrorHandler(nullptr);
  EXPECT_EQ(reported, std::vector<std::string>{"task failed"});
  EXPECT_EQ(log.runs, std::vector<std::string>{"after"});
}

// Every way a queue stops taking tasks: a post then fails with the system's
// reason, the task is freed at once (here, not at some later close) and never
// runs, and the tasks queued before are dropped and freed when the queue closes.
TEST(UiQueue, AClosedOrVanishedQueueRunsNothingAndFreesWhatItWasGiven) {
  struct Case {
    const char* name;
    // Makes a queue in the state of the case and returns a poster on it; the
    // queue itself goes into `keep` when it outlives the call.
    std::function<TUiPoster(std::unique_ptr<TUiQueue>& keep, const std::shared_ptr<int>& held)> make;
  };
  const Case cases[] = {
      {"closed", [](std::unique_ptr<TUiQueue>& keep, const std::shared_ptr<int>&) {
         keep = std::make_unique<TUiQueue>(kContext);
         keep->Close();
         keep->Close();  // twice does nothing
         return keep->Poster();
       }},
      {"destroyed, with tasks pending that it frees",
       [](std::unique_ptr<TUiQueue>&, const std::shared_ptr<int>& held) {
         TUiQueue queue(kContext);
         for (int i = 0; i < 3; ++i) EXPECT_TRUE(queue.Post([held] { ADD_FAILURE() << "a dropped task ran"; }));
         EXPECT_EQ(held.use_count(), 4);
         return queue.Poster();  // outlives the queue, as a worker's does
       }},
      {"its window gone with the thread that made it",
       [](std::unique_ptr<TUiQueue>& keep, const std::shared_ptr<int>&) {
         // The system destroys a thread's windows when it ends: the queue's
         // post itself fails then, not a check of the queue's own.
         std::thread maker([&] { keep = std::make_unique<TUiQueue>(kContext); });
         maker.join();
         return keep->Poster();
       }},
      {"an empty poster", [](std::unique_ptr<TUiQueue>&, const std::shared_ptr<int>&) { return TUiPoster(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TUiQueue> keep;
    const auto held = std::make_shared<int>(0);
    const TUiPoster poster = c.make(keep, held);
    EXPECT_EQ(held.use_count(), 1);  // pending tasks freed with their queue
    DWORD error = ERROR_SUCCESS;
    EXPECT_FALSE(poster.Post([held] { ADD_FAILURE() << "a refused task ran"; }, &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(held.use_count(), 1);  // the refused task is freed by the post
    PumpAll();
  }
}

// A task may close its own queue (an owner released by its own event): the
// tasks queued after it are dropped and freed, and the dispatch that ran it
// touches nothing of the queue that is gone.
TEST(UiQueue, ATaskThatDestroysItsQueueDropsTheTasksAfterIt) {
  auto queue = std::make_unique<TUiQueue>(kContext);
  TRunLog log;
  const auto held = std::make_shared<int>(0);
  EXPECT_TRUE(queue->Post([&] {
    log.runs.push_back("closer");
    queue.reset();
  }));
  EXPECT_TRUE(queue->Post([held] { ADD_FAILURE() << "a task after the close ran"; }));
  EXPECT_TRUE(PumpUntil([&] { return queue == nullptr; }));
  EXPECT_EQ(held.use_count(), 1);
  PumpAll();
  EXPECT_EQ(log.runs, std::vector<std::string>{"closer"});
}

// A task that runs a message loop of its own (a modal box) sees the tasks
// queued after it run inside that loop, still in order.
TEST(UiQueue, ATasksOwnMessageLoopRunsTheNextTasksInOrder) {
  TUiQueue queue(kContext);
  TRunLog log;
  EXPECT_TRUE(queue.Post([&] {
    log.runs.push_back("modal begins");
    PumpUntil([&] { return log.runs.size() == 3; });
    log.runs.push_back("modal ends");
  }));
  EXPECT_TRUE(queue.Post(log.Note("a")));
  EXPECT_TRUE(queue.Post(log.Note("b")));
  EXPECT_TRUE(PumpUntil([&] { return log.runs.size() == 4; }));
  EXPECT_EQ(log.runs, (std::vector<std::string>{"modal begins", "a", "b", "modal ends"}));
}

// A window that cannot be made fails the construction with the owner's
// context, the call and the system's reason.
TEST(UiQueue, AWindowThatCannotBeMadeFailsConstructionNamingTheCall) {
  std::string error = "(nothing raised)";
  try {
    TUiQueue queue("Cannot open the page", &NoWindow);
  } catch (const ENbError& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "Cannot open the page: CreateWindowExA failed. " + SystemErrorText(ERROR_NOT_ENOUGH_MEMORY));
}
