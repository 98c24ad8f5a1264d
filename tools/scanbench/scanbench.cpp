// scanbench [--db-dir DIR] [--runs N]
// The sides run in this one process, alternating, so machine noise hits them alike:
//   scan       the scan run as the program does it (inventory, lookups, files,
//              version information), without the fixed pauses and without events
//   inventory  the four collectors alone: the walk of the same places, no verdicts
//   bare walk  the startup keys opened and every value read, nothing else
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "inventory/win32/uActiveXCollector.h"
#include "inventory/win32/uBHOCollector.h"
#include "inventory/win32/uServiceCollector.h"
#include "inventory/win32/uStartupCollector.h"
#include "scan/win32/uScanFactory.h"
#include "util/uErrors.h"
#include "util/win32/uProgram.h"
#include "util/win32/uRegistry.h"

namespace {

class TSilentEvents : public IScanEvents {
public:
  int listed = 0;
  void OnSectionProgress(const std::string&, std::int32_t, std::int32_t) override {}
  void OnStatus(const std::string&) override {}
  void OnProgress(const std::string&, std::int32_t, std::int32_t) override {}
  void OnItemFound(TUnitInfo&, std::int32_t) override { ++listed; }
  void OnFinish() override {}
};

// Reads every value of the four startup keys, as the collector does, and nothing more.
int BareWalk() {
  static const struct { TRegRoot root; const char* path; } kKeys[] = {
      {kRegCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
      {kRegCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
      {kRegLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
      {kRegLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"}};
  int values = 0;
  for (const auto& k : kKeys) {
    TRegKey key = OpenRegKey(k.root, k.path);
    if (!key) continue;
    for (const std::string& name : RegValueNames(key.get())) {
      try {
        ReadRegString(key.get(), name);
      } catch (const ENbError&) {
      }
      ++values;
    }
  }
  return values;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ProgramDir();
  int runs = 50;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--db-dir") dir = argv[i + 1];
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }
  TScanFactory factory;
  if (!factory.LoadDatabases(dir)) {
    for (const TSkippedPlace& place : factory.DatabaseProblems())
      std::fprintf(stderr, "scanbench: %s\n", SkippedPlaceText(place).c_str());
  }
  TSilentEvents events;
  std::vector<double> scans, inventories, walks;
  int values = 0;
  for (int run = 0; run < runs; ++run) {
    TScanGate gate;
    gate.FixedPauses = false;
    const std::unique_ptr<TScanRun> scan = factory.NewRun(events, gate);
    auto start = std::chrono::steady_clock::now();
    scan->Execute();
    scans.push_back(Seconds(std::chrono::steady_clock::now() - start));
    start = std::chrono::steady_clock::now();
    for (TCollector* collector : {static_cast<TCollector*>(&BHOCollection()), static_cast<TCollector*>(&ServiceCollection()),
                                  static_cast<TCollector*>(&ActiveXCollector()), static_cast<TCollector*>(&StartupCollection())}) {
      collector->Collect();
    }
    inventories.push_back(Seconds(std::chrono::steady_clock::now() - start));
    start = std::chrono::steady_clock::now();
    values = BareWalk();
    walks.push_back(Seconds(std::chrono::steady_clock::now() - start));
  }
  std::sort(scans.begin(), scans.end());
  std::sort(walks.begin(), walks.end());
  std::sort(inventories.begin(), inventories.end());
  const double scan = scans[scans.size() / 2], walk = walks[walks.size() / 2];
  const double inventory = inventories[inventories.size() / 2];
  const int items = BHOCollection().Count() + ServiceCollection().Count() + ActiveXCollector().Count() +
                    StartupCollection().Count();
  std::printf("items inventoried: %d, listed per scan: %d, startup values: %d, runs: %d\n", items,
              events.listed / runs, values, runs);
  std::printf("median scan %.3f ms, inventory %.3f ms, bare startup walk %.3f ms\n", scan * 1e3, inventory * 1e3,
              walk * 1e3);
  std::printf("ratio scan/inventory %.2f\n", inventory > 0 ? scan / inventory : 0.0);
  return 0;
}
