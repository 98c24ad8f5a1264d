#pragma once
// The verdict rules: which database each section asks with which key, how a
// record's letter becomes the item's status, how startup and service paths are
// normalised, and which items are listed.
#include <optional>
#include <string>
#include <string_view>

#include "db/uActiveXDB.h"
#include "db/uBHODB.h"
#include "db/uIEButtonDB.h"
#include "db/uServiceDB.h"
#include "db/uStartupDB.h"
#include "inventory/uFileFacts.h"
#include "scan/uScanRun.h"
#include "util/uCommandFile.h"
#include "util/uVersionStrings.h"

// What the rules ask of the system (files through IFileFacts); Win32 answers
// for real, tests with fakes.
class IScanSystem : public IFileFacts {
public:
  virtual std::string WindowsDir() = 0;       // no trailing separator; empty on failure
  virtual std::string SystemDir() = 0;        // no trailing separator; empty on failure
  virtual std::string ProgramFilesDir() = 0;  // empty when not configured
  // Another variable of the environment a command line may name (%APPDATA%);
  // nothing when it is not set. WINDIR, SystemRoot and ProgramFiles come from
  // the folders above.
  virtual std::optional<std::string> EnvironmentVariable(std::string_view) { return std::nullopt; }
  // Between these a run is going on: answers may be kept for it (and shared
  // with its collectors); after EndRun nothing of them is kept.
  virtual void BeginRun() {}
  virtual void EndRun() {}
};

struct TScanDatabases {
  const TStartupDB& Startup;
  const TBHODB& BHO;
  const TActiveXDB& ActiveX;
  const TServiceDB& Service;
  const TIEButtonDB& IEButton;
};

inline constexpr char kMicrosoftCompany[] = "Microsoft Corporation";

class TScanRules : public IScanRules {
public:
  TScanRules(const TScanDatabases& databases, IScanSystem& system) : db_(databases), system_(system) {}

  bool ProcessItem(TScanSection section, TUnitInfo& item, const std::function<void()>& report) override;
  void BeginRun() override { system_.BeginRun(); }
  void EndRun() override { system_.EndRun(); }

  // The status a record's verdict letter gives in a section.
  static TUnitStatus StatusFor(TScanSection section, char verdict);
  // Company, comments and version of the file into the item; nothing when the
  // file has no version information. The file is the one the path names in
  // the item's registry view; the item's FileName stays as it is.
  void ReadVersionInfo(const std::string& fileName, TUnitInfo& item);
  // The folder and placeholder rewriting of a service image path.
  std::string NormalizeServicePath(const std::string& fileName);
  // The file a command line starts, as the item's registry view sees the
  // files (util/uCommandFile.h), lower-cased but for the folders found.
  TCommandFile ResolveCommand(const std::string& command, const TUnitInfo& item);

private:
  bool ScanService(TUnitInfo& item, const std::function<void()>& report);
  bool ScanBHO(TUnitInfo& item, const std::function<void()>& report);
  bool ScanActiveX(TUnitInfo& item, const std::function<void()>& report);
  bool ScanStartup(TUnitInfo& item, const std::function<void()>& report);
  // The startup records of an item's file: by its value's name and the file
  // for the Run keys, by the file alone elsewhere; a failure command asks
  // the service database first.
  PVirusItem StartupRecord(const TUnitInfo& item, const std::string& path, TArrViruses& candidates);
  // Whether the item is what Windows itself has at its place (Winlogon's
  // shell and user initialisation).
  bool IsSystemDefault(const TUnitInfo& item);
  bool ScanUnreadable(TScanSection section, TUnitInfo& item, const std::function<void()>& report);
  // Whether the file the path names in the item's registry view exists.
  bool FileExistsInView(const std::string& path, const TUnitInfo& item);
  std::string ExpandFolders(const std::string& lowerPath);
  std::string FileNamePart(const std::string& path);
  void ApplyMatch(TScanSection section, PVirusItem record, TUnitInfo& item);

  TScanDatabases db_;
  IScanSystem& system_;
};
