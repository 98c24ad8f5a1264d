#pragma once
// Collectors and verdict rules for driving a scan run without a system to scan.
#include <functional>
#include <string>
#include <vector>

#include "inventory/uCollector.h"
#include "scan/uScanRun.h"
#include "util/uErrors.h"

// A collector with fixed item names; it can note places it skipped and fail
// after adding its items.
class TFakeCollector : public TCollector {
public:
  std::vector<std::string> names;
  TSkippedPlaces skips;
  bool fail = false;
  std::function<void()> onCollect;
  void Collect() override {
    Clear();
    for (const std::string& name : names) Add().Name = name;
    for (const TSkippedPlace& place : skips) AddSkipped(place);
    if (onCollect) onCollect();
    if (fail) throw ENbError("Invalid data type for 'Tool'");
  }
};

// Names decide: "T..." is listed, "S..." is skipped (startup and ActiveX only),
// "E..." fails while classified; every other item is counted and not listed.
class TFakeRules : public IScanRules {
public:
  // Told "BEGIN RUN" and "END RUN" when the run says so.
  std::function<void(const std::string&)> onRun;
  void BeginRun() override {
    if (onRun) onRun("BEGIN RUN");
  }
  void EndRun() override {
    if (onRun) onRun("END RUN");
  }
  bool ProcessItem(TScanSection section, TUnitInfo& item, const std::function<void()>& report) override {
    const char first = item.Name.empty() ? ' ' : item.Name[0];
    if (first == 'S' && (section == TScanSection::Startup || section == TScanSection::ActiveX)) return false;
    if (first == 'E') throw ENbError("broken item");
    item.Description = "classified";
    if (first == 'T' || first == 'X') report();
    return true;
  }
};
