#pragma once
// The verdict rules' questions answered by the running system. During a run
// each answer is asked of the system once: the folders, and per file name its
// existence and version strings, in one cache that the class collectors of
// the run share (a thousand items may name five files). Outside a run every
// question goes to the system.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "inventory/win32/uSystemFileFacts.h"
#include "scan/uScanRules.h"

class TWin32ScanSystem : public IScanSystem {
public:
  // `shareFiles` is told the run's cache when a run begins and null when it
  // ends: the scan factory hands it to the class collectors with it.
  explicit TWin32ScanSystem(std::function<void(IFileFacts* files)> shareFiles = {})
      : shareFiles_(std::move(shareFiles)) {}
  TWin32ScanSystem(const TWin32ScanSystem&) = delete;
  TWin32ScanSystem& operator=(const TWin32ScanSystem&) = delete;

  std::string WindowsDir() override;
  std::string SystemDir() override;
  std::string ProgramFilesDir() override;
  std::optional<std::string> EnvironmentVariable(std::string_view name) override;
  bool FileExists(const std::string& fileName) override;
  bool ReadVersionStrings(const std::string& fileName, TFileVersionStrings& strings) override;
  const TPathSystem& PathSystem() override { return system_.PathSystem(); }
  void BeginRun() override;
  void EndRun() override;

private:
  void Forget();

  std::function<void(IFileFacts* files)> shareFiles_;
  TSystemFileFacts system_;
  TFileFactsCache run_{system_};
  bool inRun_ = false;
  std::optional<std::string> windowsDir_, systemDir_, programFilesDir_;
};
