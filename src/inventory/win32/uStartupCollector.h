#pragma once
// Programs Windows starts at logon through the per-user and per-machine Run and
// RunOnce keys: one startup item per value.
#include <string>

#include "inventory/uCollector.h"

class TStartupCollection : public TCollector {
public:
  // Reads the four keys in their fixed order.
  void Collect() override;
  // Appends one item per value of root\path; false when the key cannot be
  // opened (noted in Skipped() unless it is absent). A value that cannot be
  // read as text (another type, no data) still gives its item, with an empty
  // command line and ReadError set, and is noted in Skipped(); a value whose
  // name cannot be had is noted there too; the values after either are read
  // as usual.
  bool ReadRunKey(TRegRoot root, const std::string& path);
};

TStartupCollection& StartupCollection();
