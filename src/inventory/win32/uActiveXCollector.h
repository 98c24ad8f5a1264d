#pragma once
// Every registered COM class: one item per subkey of HKEY_CLASSES_ROOT\CLSID
// and of every other loaded user's classes, control or not.
#include <string>
#include <vector>

#include "inventory/uCollector.h"
#include "inventory/uFileFacts.h"
#include "inventory/uUserHives.h"

class TActiveXCollector : public TCollector {
public:
  // One item per class key of each registry view (the 64-bit class root, then
  // the 32-bit one), in enumeration order; then the same for each other loaded
  // user's classes hive, those items naming the user and their class root
  // (RootKey HKEY_USERS, RegKey "\\<SID>_Classes"). A value of a wrong type
  // leaves its field empty, sets the item's ReadError and is noted in
  // Skipped(); the collection goes on with the next class.
  void Collect() override;
  // The subkey names of the class root; false, with the list empty, when it
  // cannot be opened in that view.
  bool GetCLSIDList(std::vector<std::string>& list, TRegView view = TRegView::Default);
  // Fills the item from the class key of its class root and view; true when
  // it opened. Values that cannot be read are noted as in Collect.
  bool ReadItem(const std::string& id, TUnitInfo& item);

  // Null (the default): every collection reads the version strings of every
  // server file itself (Company, Description), each file once. Set by a scan
  // for its run: the collection then leaves Company and Description empty,
  // since only the classes the scan lists need them and the scan reads those
  // through `files`, its cache shared with the collectors and the verdicts.
  void ShareFileFacts(IFileFacts* files) noexcept { shared_ = files; }

private:
  void ReadClassRoot(const TClassRoot& root, const std::string& user, IFileFacts* serverFiles);

  IFileFacts* shared_ = nullptr;
};

TActiveXCollector& ActiveXCollector();
