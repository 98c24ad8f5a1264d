#pragma once
// What a scan asks about the files its items name: does the file exist, and
// what are its version strings. The collectors and the verdict rules ask
// through this, so one scan can answer each file once. A file is asked by the
// path this process opens it by: an item's path is first mapped for the
// item's registry view with PathSystem (util/uViewPath.h).
#include <string>
#include <string_view>
#include <unordered_map>

#include "inventory/uCollector.h"
#include "util/uVersionStrings.h"
#include "util/uViewPath.h"

class IFileFacts {
public:
  virtual ~IFileFacts() = default;
  // True for an existing file (a folder is no file).
  virtual bool FileExists(const std::string& fileName) = 0;
  // False, with `strings` untouched, when the file has no version information
  // or cannot be opened.
  virtual bool ReadVersionStrings(const std::string& fileName, TFileVersionStrings& strings) = 0;
  // How the system asked maps an item's path to the file its view means.
  virtual const TPathSystem& PathSystem() = 0;
};

// The path by which `files` are asked about the file `fileName` names in the
// item's registry view.
std::string ItemFileInView(IFileFacts& files, std::string_view fileName, const TUnitInfo& item);

// The answers of another IFileFacts, each asked once per file name until
// Clear. A thousand Run values or classes may name the same five files, and a
// version resource costs far more to read than the registry values that name
// it. Kept for one scan only: a file that appears, goes or changes between
// two scans is seen afresh by the second. Answers are kept by the path asked,
// so the two files one path names in the two views are two questions.
class TFileFactsCache : public IFileFacts {
public:
  explicit TFileFactsCache(IFileFacts& source) : source_(source) {}

  bool FileExists(const std::string& fileName) override;
  bool ReadVersionStrings(const std::string& fileName, TFileVersionStrings& strings) override;
  const TPathSystem& PathSystem() override { return source_.PathSystem(); }
  // Forgets every answer.
  void Clear();

private:
  struct TVersion {
    bool found = false;
    TFileVersionStrings strings;
  };
  IFileFacts& source_;
  std::unordered_map<std::string, bool> exists_;
  std::unordered_map<std::string, TVersion> versions_;
};

// The company and description a COM class takes from its server file:
// CompanyName and FileDescription of an existing file with version
// information; both untouched otherwise (a registered path is often
// unexpanded, %SystemRoot%\..., or stale, and only a file that exists as
// written is asked). The file is the one the path names in the item's view.
void ApplyServerVersionStrings(IFileFacts& files, const std::string& fileName, TUnitInfo& item);
