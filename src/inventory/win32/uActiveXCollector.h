#pragma once
// Every registered COM class: one item per subkey of HKEY_CLASSES_ROOT\CLSID,
// control or not.
#include <string>
#include <vector>

#include "inventory/uCollector.h"

class TActiveXCollector : public TCollector {
public:
  // One item per class key, in enumeration order. A registry value of a wrong
  // type ends the collection at once and reaches the caller; the items read
  // before it stay.
  void Collect() override;
  // The subkey names of the class root; false, with the list empty, when it
  // cannot be opened.
  bool GetCLSIDList(std::vector<std::string>& list);
  // Fills the item from the class key; true when it opened.
  bool ReadItem(const std::string& id, TUnitInfo& item);
};

TActiveXCollector& ActiveXCollector();
