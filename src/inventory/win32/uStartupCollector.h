#pragma once
// Programs Windows starts at logon through the per-user and per-machine Run and
// RunOnce keys: one startup item per value.
#include <string>

#include "inventory/uCollector.h"

class TStartupCollection : public TCollector {
public:
  // Reads the four keys in their fixed order. A registry error (a value of a
  // wrong type) ends the collection at once and reaches the caller; the items
  // read before it stay.
  void Collect() override;
  // Appends one item per value of root\path; false when the key cannot be opened.
  bool ReadRunKey(TRegRoot root, const std::string& path);
};

TStartupCollection& StartupCollection();
