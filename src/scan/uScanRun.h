#pragma once
// The control logic of one scan run, free of any OS: the inventory phase, the
// scan phase with its sections, counting, stop and pause checks, and the finish
// event raised exactly once and last. The Win32 thread runs Execute on a worker
// and marshals the sink's calls to the main thread.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "inventory/uCollector.h"
#include "scan/uScanGate.h"
#include "scan/uScanResult.h"

enum class TScanSection { Services, BHO, ActiveX, Startup };

// What the run tells its owner. Each call returns only after the owner handled it.
class IScanEvents {
public:
  virtual ~IScanEvents() = default;
  virtual void OnSectionProgress(const std::string& text, std::int32_t currentIndex, std::int32_t position) = 0;
  virtual void OnStatus(const std::string& text) = 0;
  virtual void OnProgress(const std::string& text, std::int32_t currentIndex, std::int32_t position) = 0;
  virtual void OnItemFound(TUnitInfo& item, std::int32_t position) = 0;
  virtual void OnFinish() = 0;
};

// The verdict rules: classify one item of a section in place.
class IScanRules {
public:
  virtual ~IScanRules() = default;
  // Calls report() when the item is to be listed. Returns false for an item to
  // skip entirely (not counted, no progress); errors it raises are ignored by the run.
  virtual bool ProcessItem(TScanSection section, TUnitInfo& item, const std::function<void()>& report) = 0;
  // A run begins (before its first collector) and ends (before its finish
  // event, after which the run touches nothing shared): what the rules learn
  // of the system is kept between the two, for that one run.
  virtual void BeginRun() {}
  virtual void EndRun() {}
};

struct TScanCollectors {
  TCollector* BHO;
  TCollector* Services;
  TCollector* ActiveX;
  TCollector* Startup;
};

inline constexpr int kCollectorPauseMs = 100;
inline constexpr int kSectionPauseMs = 300;

class TScanRun {
public:
  // `known` are places already known to be unreadable before the run starts
  // (databases that did not load); they head the run's list.
  TScanRun(const TScanCollectors& collectors, IScanRules& rules, IScanEvents& events, TScanGate& gate,
           TSkippedPlaces known = {})
      : collectors_(collectors), rules_(rules), events_(events), gate_(gate) {
    result_.Unread = std::move(known);
  }

  // The whole run; never throws. A collector that fails is noted as a skipped
  // place and the run goes on with the next one: one unreadable place must not
  // end the inventory of all the others.
  void Execute();

  // Every place this run could not read, in the order met: the known ones,
  // then each collector's, in inventory order, then each item that could not
  // be classified (and so was not listed), and a run that an error ended
  // early. Complete when the finish event is raised; read it there or after
  // the run.
  const TSkippedPlaces& Skipped() const noexcept { return result_.Unread; }
  // What the run listed and counted, and the places above. Complete when the
  // finish event is raised, like them.
  const TScanResult& Result() const noexcept { return result_; }

  std::int32_t Position = 0;
  std::int32_t CurrentIndex = 0;
  std::string StatusText;

private:
  void Inventory();
  void Collect(TCollector& collector, const char* section);
  // Returns false when the run was stopped inside the section.
  bool ScanSection(TScanSection section);
  TCollector& CollectorOf(TScanSection section);
  void Finish();

  TScanCollectors collectors_;
  IScanRules& rules_;
  IScanEvents& events_;
  TScanGate& gate_;
  TScanResult result_;
  bool finished_ = false;
};
