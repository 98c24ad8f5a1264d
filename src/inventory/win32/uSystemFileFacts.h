#pragma once
// File existence and version strings asked of the running system, and how this
// process maps an item's path for its view.
#include "inventory/uFileFacts.h"

class TSystemFileFacts : public IFileFacts {
public:
  bool FileExists(const std::string& fileName) override;
  bool ReadVersionStrings(const std::string& fileName, TFileVersionStrings& strings) override;
  const TPathSystem& PathSystem() override;
};
