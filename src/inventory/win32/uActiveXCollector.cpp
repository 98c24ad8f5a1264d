#include "inventory/win32/uActiveXCollector.h"

// Collects nothing yet: the scan runs this section over an empty list.
void TActiveXCollector::Collect() { Clear(); }

TActiveXCollector& ActiveXCollector() {
  static TActiveXCollector collection;
  return collection;
}
