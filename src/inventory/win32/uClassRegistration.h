#pragma once
// Reading one COM class registration (HKEY_CLASSES_ROOT\CLSID\<id>) into an
// item: the part the browser helper object and ActiveX collectors share.
#include <windows.h>

#include <string>

#include "inventory/uCollector.h"
#include "inventory/uFileFacts.h"

inline constexpr char kClassesKey[] = "\\CLSID";

// Where the server file is looked for when the class has no InprocServer32 key.
enum class TServerFallback {
  None,              // browser helper objects: no server key, no file
  InstalledVersion,  // ActiveX: the "Path" of a downloaded control's install record
};

// Fills Name, FileName, Company and Description from the class key `id` under
// the open CLSID key `classes` (which may be empty: then no class key opens).
// Sets CLSID and returns true when the class key opened; returns false with
// those fields untouched when it is absent. A class key, or a server key, that
// is there but does not open is noted like a value of a wrong type (then CLSID
// is set and false returned, or no fallback server is looked for): a value of
// a wrong type leaves its field empty, sets the item's ReadError and is noted
// in the collector's skipped places; the other values are still read. Company
// and Description come from the server file through `serverFiles`
// (ApplyServerVersionStrings); with null they are left to the caller. Version
// information problems are swallowed.
// `listed`: `id` came from listing `classes`, so a class key that does not
// open, even as "not found", is noted rather than taken for absent.
bool ReadClassRegistration(HKEY classes, const std::string& id, TServerFallback fallback,
                           IFileFacts* serverFiles, TCollector& collector, TUnitInfo& item, bool listed = false);

// Appends a record for the collector to fill and takes it back out again when
// the filling raises, so a failing class leaves no half-read record behind.
class TPendingItem {
public:
  explicit TPendingItem(TCollector& collector) : collector_(collector), item_(collector.Add()) {}
  ~TPendingItem() {
    if (!kept_) collector_.Delete(collector_.Count() - 1);
  }
  TPendingItem(const TPendingItem&) = delete;
  TPendingItem& operator=(const TPendingItem&) = delete;
  TUnitInfo& Item() noexcept { return item_; }
  void Keep() noexcept { kept_ = true; }

private:
  TCollector& collector_;
  TUnitInfo& item_;
  bool kept_ = false;
};
