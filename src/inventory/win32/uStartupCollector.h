#pragma once
// Programs Windows starts at logon through the per-user and per-machine Run and
// RunOnce keys, in each registry view that has its own: one startup item per value.
#include <windows.h>

#include <string>

#include "inventory/uCollector.h"

class TStartupCollection : public TCollector {
public:
  // Reads the four keys in their fixed order, each in the 64-bit view, then
  // the 32-bit one where that is another key; then the Run and RunOnce keys
  // of every other loaded user, in HKEY_USERS' order, their items naming the user.
  void Collect() override;
  // Appends one item per value of root\path in a view; false when the key cannot be
  // opened (noted in Skipped() unless it is absent). A value that cannot be
  // read as text (another type, no data) still gives its item, with an empty
  // command line and ReadError set, and is noted in Skipped(); a value whose
  // name cannot be had is noted there too; the values after either are read
  // as usual.
  bool ReadRunKey(TRegRoot root, const std::string& path, TRegView view = TRegView::Default);

private:
  // Marks the Run items the user turned off in Windows' settings.
  void ApplyStartupApproved();
  void ReadRunValues(HKEY key, TRegRoot root, const std::string& path, TRegView view);
};

TStartupCollection& StartupCollection();
