/*
 * Keeps the collector's list: one heap object per record in a vector, each paired with an identity
 * from a process-wide atomic counter. Every indexed access passes one bounds check that raises the
 * list error.
 */
#include "inventory/uCollector.h"

#include <atomic>

#include "util/uErrors.h"

// Indexed by the TUnitStatus and TUnitKind values, so the order must follow those enumerations.
const char* const UnitStatusNames[4] = {"Unknown", "Threat", "Secure", "Suspicious"};
const char* const UnitKindNames[4] = {"BHO", "Startup", "ActiveX", "Service"};

namespace {
constexpr char kListIndexError[] = "List index out of bounds (%d)";
// Collectors are filled on the scan's worker and the removal engine on the
// main thread: one counter for both.
std::atomic<std::uint64_t> lastEntryId{0};
}  // namespace

void TCollector::Clear() {
  items_.clear();
  skipped_.clear();
}

const TCollector::TEntry& TCollector::EntryAt(std::int32_t index) const {
  if (index < 0 || index >= Count()) throw ENbError(FormatError(kListIndexError, index));
  return items_[static_cast<size_t>(index)];
}

TUnitInfo& TCollector::Items(std::int32_t index) { return *EntryAt(index).item; }

std::uint64_t TCollector::IdOf(std::int32_t index) const { return EntryAt(index).id; }

std::int32_t TCollector::IndexOfId(std::uint64_t id) const noexcept {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].id == id) return static_cast<std::int32_t>(i);
  return -1;
}

TCollector::TEntry TCollector::NewEntry(std::unique_ptr<TUnitInfo> item) {
  // The atomic pre-increment makes the first identity 1. Records made on the worker and on the
  // main thread never share one.
  return {std::move(item), ++lastEntryId};
}

TUnitInfo& TCollector::Add() {
  items_.push_back(NewEntry(std::make_unique<TUnitInfo>()));
  return *items_.back().item;
}

TUnitInfo& TCollector::Add(const TUnitInfo& item) {
  items_.push_back(NewEntry(std::make_unique<TUnitInfo>(item)));
  return *items_.back().item;
}

void TCollector::Delete(std::int32_t index) {
  // The check must come first, since erase with an out-of-range iterator is undefined.
  Items(index);  // bounds check with the list error
  items_.erase(items_.begin() + index);
}
