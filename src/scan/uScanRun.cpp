#include "scan/uScanRun.h"

#include <exception>
#include <optional>

#include "scan/uScanState.h"

namespace {

struct TInventoryStep {
  std::int32_t position;
  const char* text;
  TCollector* TScanCollectors::*collector;
  const char* section;  // the place named when the whole collector fails
};
// Progress scale 10: the bar shows 10, 20, 60 and 100 per cent.
constexpr std::int32_t kInventoryScale = 10;
constexpr TInventoryStep kInventorySteps[] = {
    {1, "(BHO section) Please waiting...", &TScanCollectors::BHO, "BHO section"},
    {2, "(Service section) Please waiting...", &TScanCollectors::Services, "Service section"},
    {6, "(ActiveX section) Please waiting...", &TScanCollectors::ActiveX, "ActiveX section"},
    {10, "(Startup section) Please waiting...", &TScanCollectors::Startup, "Startup section"},
};

struct TSectionInfo {
  TScanSection section;
  const char* text;
  const char* place;  // the place named for an item that could not be classified
};
// The scan order differs from the inventory order; both are fixed.
constexpr TSectionInfo kSections[] = {
    {TScanSection::Services, "Scan Service Items...", "Service section"},
    {TScanSection::BHO, "Scan BHO Items...", "BHO section"},
    {TScanSection::ActiveX, "Scan ActiveX Items...", "ActiveX section"},
    {TScanSection::Startup, "Scan Startup Items...", "Startup section"},
};

const char* SectionPlace(TScanSection section) {
  for (const TSectionInfo& info : kSections)
    if (info.section == section) return info.place;
  return "Scan";
}

// The message of the exception being handled.
std::string CurrentErrorText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace

void TScanRun::Execute() {
  // From the first collector to the finish event the databases are being read.
  TScanInProgress reading;
  try {
    rules_.BeginRun();
    Inventory();
    if (finished_) return;
    Position = 0;
    for (const TSectionInfo& info : kSections) {
      gate_.Sleep(kSectionPauseMs);
      StatusText = info.text;
      if (!ScanSection(info.section)) return;
      if (gate_.Terminated()) break;
    }
  } catch (...) {
    // An error escaping an event handler outside an item ends the run; the
    // finish event still comes, once, and the run is named as not complete,
    // so what it did not reach is not taken for clean.
    result_.Unread.push_back({"Scan", "Ended early: " + CurrentErrorText()});
  }
  Finish();
}

void TScanRun::Inventory() {
  CurrentIndex = kInventoryScale;
  for (const TInventoryStep& step : kInventorySteps) {
    Position = step.position;
    StatusText = step.text;
    gate_.Checkpoint();
    events_.OnSectionProgress(StatusText, CurrentIndex, Position);
    gate_.Sleep(kCollectorPauseMs);
    gate_.Checkpoint();
    Collect(*(collectors_.*step.collector), step.section);
    if (gate_.Terminated()) {
      Finish();
      return;
    }
  }
}

void TScanRun::Collect(TCollector& collector, const char* section) {
  std::optional<std::string> failure;
  try {
    collector.Collect();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "Unknown error";
  }
  const TSkippedPlaces& places = collector.Skipped();
  result_.Unread.insert(result_.Unread.end(), places.begin(), places.end());
  // The records read before the error stay and are scanned; the section is
  // named as not read whole, so the user is not told the system is clean.
  if (failure) result_.Unread.push_back({section, *failure});
}

bool TScanRun::ScanSection(TScanSection section) {
  gate_.Checkpoint();
  events_.OnStatus(StatusText);
  TCollector& collector = CollectorOf(section);
  const std::int32_t count = collector.Count();
  for (std::int32_t i = 0; i < count; ++i) {
    CurrentIndex = i;
    bool counted = true;
    bool listed = false;
    const TUnitInfo* current = nullptr;
    try {
      gate_.Checkpoint();
      TUnitInfo& item = collector.Items(i);
      current = &item;
      counted = rules_.ProcessItem(section, item, [&] {
        gate_.Checkpoint();
        result_.Listed.push_back(item);
        listed = true;
        events_.OnItemFound(item, Position);
      });
    } catch (...) {
      // An error on one item, also inside the listing handler, is ignored:
      // the item keeps what was set before it and the scan goes on. An item
      // it kept from being listed is named, so it does not pass for clean.
      if (!listed) {
        const std::string label = current ? (current->CLSID.empty() ? current->Name : current->CLSID) : "";
        result_.Unread.push_back({SectionPlace(section), "Could not classify '" + label + "': " + CurrentErrorText()});
      }
    }
    if (!counted) continue;
    if (gate_.Terminated()) {
      Finish();
      return false;
    }
    gate_.Checkpoint();
    result_.Scanned = static_cast<std::int64_t>(Position) + 1;
    events_.OnProgress(StatusText, CurrentIndex, Position);
    ++Position;
  }
  return true;
}

TCollector& TScanRun::CollectorOf(TScanSection section) {
  switch (section) {
    case TScanSection::Services: return *collectors_.Services;
    case TScanSection::BHO: return *collectors_.BHO;
    case TScanSection::ActiveX: return *collectors_.ActiveX;
    case TScanSection::Startup: return *collectors_.Startup;
  }
  return *collectors_.Startup;
}

void TScanRun::Finish() {
  if (finished_) return;
  finished_ = true;
  try {
    rules_.EndRun();
  } catch (...) {
    // Forgetting what the run learnt cannot fail in a way the run could mend.
  }
  try {
    gate_.Checkpoint();
    events_.OnFinish();
  } catch (...) {
    // Nothing follows the finish event; an error in its handler ends nothing more.
  }
}
