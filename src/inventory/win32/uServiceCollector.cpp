#include "inventory/win32/uServiceCollector.h"

// Collects nothing yet: the scan runs this section over an empty list.
void TServiceCollection::Collect() { Clear(); }

TServiceCollection& ServiceCollection() {
  static TServiceCollection collection;
  return collection;
}
