#pragma once
// The verdict rules' questions answered by the running system.
#include "scan/uScanRules.h"

class TWin32ScanSystem : public IScanSystem {
public:
  std::string WindowsDir() override;
  std::string SystemDir() override;
  std::string ProgramFilesDir() override;
  bool FileExists(const std::string& fileName) override;
  bool ReadVersionStrings(const std::string& fileName, TFileVersionStrings& strings) override;
};
