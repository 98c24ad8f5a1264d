#pragma once
// Every registered COM class: one item per subkey of HKEY_CLASSES_ROOT\CLSID,
// control or not.
#include <string>
#include <vector>

#include "inventory/uCollector.h"

class TActiveXCollector : public TCollector {
public:
  // One item per class key, in enumeration order. A value of a wrong type
  // leaves its field empty, sets the item's ReadError and is noted in
  // Skipped(); the collection goes on with the next class.
  void Collect() override;
  // The subkey names of the class root; false, with the list empty, when it
  // cannot be opened.
  bool GetCLSIDList(std::vector<std::string>& list);
  // Fills the item from the class key; true when it opened. Values that cannot
  // be read are noted as in Collect.
  bool ReadItem(const std::string& id, TUnitInfo& item);
};

TActiveXCollector& ActiveXCollector();
