#pragma once
// File existence and version strings asked of the running system.
#include "inventory/uFileFacts.h"

class TSystemFileFacts : public IFileFacts {
public:
  bool FileExists(const std::string& fileName) override;
  bool ReadVersionStrings(const std::string& fileName, TFileVersionStrings& strings) override;
};
