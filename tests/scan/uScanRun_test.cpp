#include "scan/uScanRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scan/uScanState.h"
#include "support/uScanFakes.h"
#include "util/uErrors.h"

namespace {

// Records the events as short strings; hooks act on a given event. The listing
// handler fails for "X..." items.
class TRecorder : public IScanEvents {
public:
  std::vector<std::string> events;
  std::function<void(const std::string&)> after;
  std::mutex mutex;

  void Record(const std::string& event) {
    {
      std::lock_guard lock(mutex);
      events.push_back(event);
    }
    if (after) after(event);
  }
  void OnSectionProgress(const std::string& text, std::int32_t ci, std::int32_t pos) override {
    Record("SP " + text + " " + std::to_string(pos * 100 / ci) + "%");
  }
  void OnStatus(const std::string& text) override { Record("S " + text); }
  void OnProgress(const std::string&, std::int32_t ci, std::int32_t pos) override {
    Record("P " + std::to_string(ci) + "/" + std::to_string(pos));
  }
  void OnItemFound(TUnitInfo& item, std::int32_t pos) override {
    Record("F " + item.Name + "/" + std::to_string(pos));
    if (item.Name[0] == 'X') throw ENbError("handler failed");
  }
  void OnFinish() override { Record("FIN"); }
};

const std::vector<std::string> kInventory = {
    "SP (BHO section) Please waiting... 10%", "SP (Service section) Please waiting... 20%",
    "SP (ActiveX section) Please waiting... 60%", "SP (Startup section) Please waiting... 100%"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct TScanFixture {
  TFakeCollector bho, services, activeX, startup;
  TFakeRules rules;
  TRecorder recorder;
  TScanGate gate;
  TScanRun run{{&bho, &services, &activeX, &startup}, rules, recorder, gate};
  std::vector<int> sleeps;
  TScanFixture() {
    gate.SleepHook = [this](int ms) { sleeps.push_back(ms); };
  }
};

struct TCase {
  const char* name;
  std::function<void(TScanFixture&)> arrange;
  std::vector<std::string> expected;
};

}  // namespace

TEST(ScanRun, EventSequences) {
  const std::vector<TCase> cases = {
      {"all collectors empty", [](TScanFixture&) {},
       Join(kInventory, {"S Scan Service Items...", "S Scan BHO Items...", "S Scan ActiveX Items...",
                         "S Scan Startup Items...", "FIN"})},
      {"items of every section, skips and listings",
       [](TScanFixture& f) {
         f.services.names = {"a", "b"};
         f.bho.names = {"T1"};
         f.activeX.names = {"S1", "x"};
         f.startup.names = {"T2", "S2"};
       },
       Join(kInventory, {"S Scan Service Items...", "P 0/0", "P 1/1", "S Scan BHO Items...", "F T1/2", "P 0/2",
                         "S Scan ActiveX Items...", "P 1/3", "S Scan Startup Items...", "F T2/4", "P 0/4", "FIN"})},
      {"errors on items and in the listing handler are ignored",
       [](TScanFixture& f) { f.services.names = {"E1", "X1", "T1"}; },
       Join(kInventory, {"S Scan Service Items...", "P 0/0", "F X1/1", "P 1/1", "F T1/2", "P 2/2",
                         "S Scan BHO Items...", "S Scan ActiveX Items...", "S Scan Startup Items...", "FIN"})},
      {"stop during the inventory: the running collector completes",
       [](TScanFixture& f) {
         f.services.names = {"a"};
         f.services.onCollect = [&f] { f.gate.Terminate(); };
       },
       {kInventory[0], kInventory[1], "FIN"}},
      {"a collector that fails is noted and the run goes on with what it read",
       [](TScanFixture& f) {
         f.activeX.names = {"a"};
         f.activeX.fail = true;
       },
       Join(kInventory, {"S Scan Service Items...", "S Scan BHO Items...", "S Scan ActiveX Items...", "P 0/0",
                         "S Scan Startup Items...", "FIN"})},
      {"stop while services are scanned: the current one is still listed",
       [](TScanFixture& f) {
         f.services.names = {"T1", "T2"};
         f.recorder.after = [&f](const std::string& e) {
           if (e == "F T1/0") f.gate.Terminate();
         };
       },
       Join(kInventory, {"S Scan Service Items...", "F T1/0", "FIN"})},
      {"stop during the pause before a section with items: its first item runs",
       [](TScanFixture& f) {
         f.services.names = {"a"};
         f.bho.names = {"T1", "T2"};
         int pauses = 0;
         f.gate.SleepHook = [&f, pauses](int ms) mutable {
           if (ms == kSectionPauseMs && ++pauses == 2) f.gate.Terminate();
         };
       },
       Join(kInventory, {"S Scan Service Items...", "P 0/0", "S Scan BHO Items...", "F T1/1", "FIN"})},
      {"stop during the last pause before an empty section: one finish",
       [](TScanFixture& f) {
         int pauses = 0;
         f.gate.SleepHook = [&f, pauses](int ms) mutable {
           if (ms == kSectionPauseMs && ++pauses == 4) f.gate.Terminate();
         };
       },
       Join(kInventory, {"S Scan Service Items...", "S Scan BHO Items...", "S Scan ActiveX Items...",
                         "S Scan Startup Items...", "FIN"})},
      {"stop during the last progress event: one finish",
       [](TScanFixture& f) {
         f.startup.names = {"a"};
         f.recorder.after = [&f](const std::string& e) {
           if (e == "P 0/0") f.gate.Terminate();
         };
       },
       Join(kInventory, {"S Scan Service Items...", "S Scan BHO Items...", "S Scan ActiveX Items...",
                         "S Scan Startup Items...", "P 0/0", "FIN"})},
      {"a skipped startup item is not checked for a stop",
       [](TScanFixture& f) {
         f.startup.names = {"T1", "S1", "a"};
         f.recorder.after = [&f](const std::string& e) {
           if (e == "F T1/0") f.gate.Terminate();
         };
       },
       Join(kInventory, {"S Scan Service Items...", "S Scan BHO Items...", "S Scan ActiveX Items...",
                         "S Scan Startup Items...", "F T1/0", "FIN"})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TScanFixture f;
    c.arrange(f);
    f.run.Execute();
    EXPECT_EQ(f.recorder.events, c.expected);
  }
  // What the rules keep for a run (the scan's file cache) lives from before
  // the first collector to before the finish event, however the run ends:
  // after the finish event the run must touch nothing shared.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", with the run's beginning and end");
    TScanFixture f;
    f.rules.onRun = [&f](const std::string& e) { f.recorder.Record(e); };
    c.arrange(f);
    f.run.Execute();
    std::vector<std::string> expected = c.expected;
    expected.insert(expected.begin(), "BEGIN RUN");
    expected.insert(expected.end() - 1, "END RUN");
    EXPECT_EQ(f.recorder.events, expected);
  }
}

// One list per run of every place that could not be read: the places known
// before the run (databases), then each collector's in inventory order, a
// collector that failed as a whole named by its section after its own.
TEST(ScanRun, SkippedPlacesAreGatheredInOneListPerRun) {
  TFakeCollector bho, services, activeX, startup;
  TFakeRules rules;
  TRecorder recorder;
  TScanGate gate;
  gate.SleepHook = [](int) {};
  startup.skips = {{"HKEY_LOCAL_MACHINE\\RunOnce", "Invalid data type for 'Blind'"}};
  bho.skips = {{"HKEY_CLASSES_ROOT\\CLSID\\{x}", "Invalid data type for ''"}};
  activeX.fail = true;
  activeX.skips = {{"HKEY_CLASSES_ROOT\\CLSID\\{y}", "Invalid data type for 'Path'"}};
  std::vector<std::string> atFinish;
  TScanRun run({&bho, &services, &activeX, &startup}, rules, recorder, gate,
               {{"dbase.nb2", "database file not found", true}});
  recorder.after = [&](const std::string& e) {
    if (e == "FIN")
      for (const TSkippedPlace& p : run.Skipped()) atFinish.push_back(SkippedPlaceText(p));
  };
  run.Execute();
  const std::vector<std::string> expected = {
      "dbase.nb2: database file not found", "HKEY_CLASSES_ROOT\\CLSID\\{x}: Invalid data type for ''",
      "HKEY_CLASSES_ROOT\\CLSID\\{y}: Invalid data type for 'Path'",
      "ActiveX section: Invalid data type for 'Tool'",
      "HKEY_LOCAL_MACHINE\\RunOnce: Invalid data type for 'Blind'"};
  EXPECT_EQ(atFinish, expected);  // complete when the finish event comes
  EXPECT_TRUE(run.Skipped().front().IsDatabase);
  EXPECT_EQ(recorder.events.back(), "FIN");
}

TEST(ScanRun, FixedPausesAndTheirOrder) {
  TScanFixture f;
  f.run.Execute();
  EXPECT_EQ(f.sleeps, (std::vector<int>{100, 100, 100, 100, 300, 300, 300, 300}));
}

TEST(ScanRun, ItemsAreClassifiedInPlaceInTheirCollector) {
  TScanFixture f;
  f.services.names = {"T1"};
  TUnitInfo* listed = nullptr;
  f.recorder.after = [&](const std::string& e) {
    if (e.rfind("F ", 0) == 0) listed = &f.services.Items(0);
  };
  f.run.Execute();
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->Description, "classified");
}

// On a real thread: a pause holds the worker between units of work, events stop
// until the resume, and a stop made while paused waits for the resume.
TEST(ScanRun, PauseHoldsTheWorkerAndAStopWaitsForTheResume) {
  TScanFixture f;
  f.gate.SleepHook = nullptr;
  f.gate.FixedPauses = false;
  f.services.names = {"a", "b", "c", "d"};
  std::atomic<bool> pausedAtB{false};
  f.recorder.after = [&](const std::string& e) {
    if (e == "P 1/1") {
      f.gate.Pause();
      pausedAtB = true;
    }
  };
  std::thread worker([&] { f.run.Execute(); });
  while (!f.gate.Holding()) std::this_thread::yield();
  const size_t seen = [&] {
    std::lock_guard lock(f.recorder.mutex);
    return f.recorder.events.size();
  }();
  f.gate.Terminate();  // does not end the pause
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    std::lock_guard lock(f.recorder.mutex);
    EXPECT_EQ(f.recorder.events.size(), seen);
    EXPECT_EQ(f.recorder.events.back(), "P 1/1");
  }
  EXPECT_TRUE(f.gate.Holding());
  f.gate.Resume();
  worker.join();
  // After the resume the next item completes, then the stop takes effect.
  const std::vector<std::string> tail(f.recorder.events.end() - 3, f.recorder.events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"P 0/0", "P 1/1", "FIN"}));
}

TEST(ScanRun, MarksTheDatabasesAsInUseFromStartToFinish) {
  TScanFixture f;
  f.services.names = {"T1"};
  std::vector<bool> duringEvents;
  f.recorder.after = [&](const std::string&) { duringEvents.push_back(ScanInProgress()); };
  EXPECT_FALSE(ScanInProgress());
  f.run.Execute();
  EXPECT_FALSE(ScanInProgress());  // a merge may run once the run has returned
  ASSERT_FALSE(duringEvents.empty());
  EXPECT_EQ(std::count(duringEvents.begin(), duringEvents.end(), false), 0);  // the finish event included
}

// An item whose classification fails is not listed; it is named among the
// places not read, so it does not pass for clean. One that was listed before
// its handler failed is shown already and is not named again. A run that an
// error in an event handler ends early says so.
TEST(ScanRun, ItemsThatCouldNotBeClassifiedAndRunsEndedEarlyAreNamed) {
  TScanFixture f;
  f.services.names = {"E1", "X1", "T1"};
  f.activeX.names = {"E2"};
  f.run.Execute();
  std::vector<std::string> skipped;
  for (const TSkippedPlace& p : f.run.Skipped()) skipped.push_back(SkippedPlaceText(p));
  EXPECT_EQ(skipped, (std::vector<std::string>{"Service section: Could not classify 'E1': broken item",
                                               "ActiveX section: Could not classify 'E2': broken item"}));

  TScanFixture ended;
  ended.recorder.after = [](const std::string& e) {
    if (e == "S Scan BHO Items...") throw ENbError("window gone");
  };
  ended.run.Execute();
  ASSERT_FALSE(ended.run.Skipped().empty());
  EXPECT_EQ(SkippedPlaceText(ended.run.Skipped().back()), "Scan: Ended early: window gone");
  EXPECT_EQ(ended.recorder.events.back(), "FIN");
}
