#pragma once
// Browser helper objects registered for the machine: one item per registration.
#include <string>
#include <vector>

#include "inventory/uCollector.h"
#include "inventory/uFileFacts.h"

class TBHOCollection : public TCollector {
public:
  // One item per registration of each registry view (the 64-bit list, then the
  // 32-bit one where that is another key), its class read in the same view,
  // in enumeration order, also for a registration
  // whose class key is missing (its texts stay empty). A value of a wrong type
  // leaves its field empty, sets the item's ReadError and is noted in
  // Skipped(); the collection goes on.
  void Collect() override;
  // The class ids registered as browser helper objects; false, with the list
  // empty, when the list key cannot be opened in that view.
  bool GetCLSIDList(std::vector<std::string>& list, TRegView view = TRegView::Default);
  // Fills the item from the registration and the class key, both in the
  // item's view; true when the
  // class key opened. Values that cannot be read are noted as in Collect.
  bool ReadItem(const std::string& id, TUnitInfo& item);

  // Null (the default): every collection reads server files through a cache
  // of its own. Set by a scan for its run: they are read through `files`,
  // the scan's cache shared with the verdicts, which read them again.
  void ShareFileFacts(IFileFacts* files) noexcept { shared_ = files; }

private:
  IFileFacts* shared_ = nullptr;
};

TBHOCollection& BHOCollection();
