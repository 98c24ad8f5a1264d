#include "inventory/uCollector.h"

#include "util/uErrors.h"

const char* const UnitStatusNames[4] = {"Unknown", "Threat", "Secure", "Suspicious"};
const char* const UnitKindNames[4] = {"BHO", "Startup", "ActiveX", "Service"};

namespace {
constexpr char kListIndexError[] = "List index out of bounds (%d)";
}

void TCollector::Clear() {
  items_.clear();
  skipped_.clear();
}

TUnitInfo& TCollector::Items(std::int32_t index) {
  if (index < 0 || index >= Count()) throw ENbError(FormatError(kListIndexError, index));
  return *items_[static_cast<size_t>(index)];
}

TUnitInfo& TCollector::Add() {
  items_.push_back(std::make_unique<TUnitInfo>());
  return *items_.back();
}

TUnitInfo& TCollector::Add(const TUnitInfo& item) {
  items_.push_back(std::make_unique<TUnitInfo>(item));
  return *items_.back();
}

void TCollector::Delete(std::int32_t index) {
  Items(index);  // bounds check with the list error
  items_.erase(items_.begin() + index);
}
