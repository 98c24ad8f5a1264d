#include "inventory/win32/uBHOCollector.h"

// Collects nothing yet: the scan runs this section over an empty list.
void TBHOCollection::Collect() { Clear(); }

TBHOCollection& BHOCollection() {
  static TBHOCollection collection;
  return collection;
}
