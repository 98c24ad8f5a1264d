#pragma once
// What a finished scan hands over: the items it listed, how many it counted, and
// the places it could not read. Complete when the run's finish event is raised.
#include <cstdint>
#include <optional>
#include <vector>

#include "inventory/uCollector.h"
#include "inventory/uSkippedPlace.h"

struct TScanResult {
  // Copies of the listed items, in the order listed: the collectors' records
  // change with the next collection.
  std::vector<TUnitInfo> Listed;
  // The items counted; none until the first was.
  std::optional<std::int64_t> Scanned;
  // Every place the run could not read (see TScanRun::Skipped).
  TSkippedPlaces Unread;
};
