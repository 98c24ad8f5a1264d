#include "scan/uScanRules.h"

#include "inventory/uPlaceId.h"
#include "util/uCommandLine.h"
#include "util/uText.h"
#include "util/uUtils.h"

namespace {

constexpr char kWindirPlaceholder[] = "%windir%";
constexpr char kProgramFilesPlaceholder[] = "%programfiles%";

// When several records match a Microsoft file and the first one calls it a
// threat, a record that calls it legitimate wins: the threat records name
// impostors that borrow the file name.
PVirusItem PreferMicrosoftRecord(PVirusItem chosen, const TArrViruses& candidates, const TUnitInfo& item) {
  if (!chosen || chosen->Verdict != 'X' || item.Company != kMicrosoftCompany || candidates.size() < 2) {
    return chosen;
  }
  for (PVirusItem record : candidates) {
    if (record->Verdict == 'L') return record;
  }
  return chosen;
}

// Cuts the text at the first occurrence of marker and trims, as long as it occurs.
std::string CutFromEach(std::string text, std::string_view marker) {
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
    text = TrimText(std::string_view(text).substr(0, at));
  }
  return text;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

TUnitStatus TScanRules::StatusFor(TScanSection section, char verdict) {
  switch (verdict) {
    case 'X': return usThreat;
    case 'L': return usSecure;
    case 'O': return section == TScanSection::Startup ? usUnknown : usSuspicious;
    case 'U':
      if (section == TScanSection::ActiveX) return usSuspicious;
      return section == TScanSection::Startup ? usSecure : usUnknown;
    case 'N':
    case 'Y': return section == TScanSection::Startup ? usSecure : usUnknown;
    default: return usUnknown;
  }
}

bool TScanRules::ProcessItem(TScanSection section, TUnitInfo& item, const std::function<void()>& report) {
  if (!item.ReadError.empty()) return ScanUnreadable(section, item, report);
  switch (section) {
    case TScanSection::Services: return ScanService(item, report);
    case TScanSection::BHO: return ScanBHO(item, report);
    case TScanSection::ActiveX: return ScanActiveX(item, report);
    case TScanSection::Startup: return ScanStartup(item, report);
  }
  return true;
}

void TScanRules::ReadVersionInfo(const std::string& fileName, TUnitInfo& item) {
  TFileVersionStrings strings;
  if (!system_.ReadVersionStrings(ItemFileInView(system_, fileName, item), strings)) return;
  item.Company = strings.CompanyName;
  item.Description = strings.Comments;
  item.Version = strings.FileVersion.empty() ? strings.ProductVersion : strings.FileVersion;
}

bool TScanRules::FileExistsInView(const std::string& path, const TUnitInfo& item) {
  return system_.FileExists(ItemFileInView(system_, path, item));
}

void TScanRules::ApplyMatch(TScanSection section, PVirusItem record, TUnitInfo& item) {
  item.Status = StatusFor(section, record->Verdict);
  item.Description = record->Description();
  // Startup items never keep their record.
  if (section != TScanSection::Startup) item.Signature = record;
}

// Paths are UTF-8: no byte of a multi-byte character is a backslash or a
// colon, so no lead-byte rule is needed.
std::string TScanRules::FileNamePart(const std::string& path) { return ExtractFileNamePart(path); }

// Placeholders are replaced after lower-casing, so only their lower-case spelling counts.
std::string TScanRules::ExpandFolders(const std::string& lowerPath) {
  std::string path = lowerPath;
  if (Contains(path, kWindirPlaceholder)) path = ReplaceAll(path, kWindirPlaceholder, system_.WindowsDir());
  if (Contains(path, kProgramFilesPlaceholder)) {
    path = ReplaceAll(path, kProgramFilesPlaceholder, system_.ProgramFilesDir());
  }
  return path;
}

std::string TScanRules::NormalizeServicePath(const std::string& fileName) {
  std::string path = ExpandFolders(LowerCaseAscii(fileName));
  path = CutFromEach(path, "/");
  return CutFromEach(path, " -");
}

bool TScanRules::ScanService(TUnitInfo& item, const std::function<void()>& report) {
  if (item.Place == TPlaceId::FailureCommand) return ScanStartup(item, report);
  // A shared host's service is its library: the database knows it by the
  // library's name, else by the host's command line.
  const bool hosted = !item.CommandLine.empty() && item.FileName != item.CommandLine;
  std::string library;
  PVirusItem record = nullptr;
  if (hosted) {
    library = ResolveCommand(item.FileName, item).File;
    record = db_.Service.FindService(FileNamePart(library), item.Name);
    if (!record) record = db_.Service.FindService(FileNamePart(item.CommandLine), item.Name);
    if (!record) {
      // A library no service record knows is still judged by its file's name.
      TArrViruses candidates;
      if (db_.Startup.FindFileItems(FileNamePart(library), candidates) == 0) return true;
      item.FileName = library;
      ReadVersionInfo(library, item);
      PVirusItem known = PreferMicrosoftRecord(candidates.front(), candidates, item);
      item.Status = StatusFor(TScanSection::Startup, known->Verdict);
      item.Description = known->Description();
      report();
      return true;
    }
  } else {
    record = db_.Service.FindService(FileNamePart(item.FileName), item.Name);
  }
  if (!record) return true;
  ApplyMatch(TScanSection::Services, record, item);
  item.FileName = hosted ? library : NormalizeServicePath(item.FileName);
  ReadVersionInfo(item.FileName, item);
  item.Description = record->Description();  // the file's comments do not stay
  report();
  return true;
}

bool TScanRules::ScanBHO(TUnitInfo& item, const std::function<void()>& report) {
  PVirusItem record = db_.BHO.FindItem(item.CLSID);
  ReadVersionInfo(item.FileName, item);
  if (record) {
    ApplyMatch(TScanSection::BHO, record, item);
    report();
  } else if (!item.FileName.empty()) {
    item.Status = usUnknown;
    report();
  }
  return true;
}

// A further rule was considered here: skipping items whose record mentions
// "SYSTEM32" while their file does not. It is deliberately not applied; such
// items are classified like all others.
bool TScanRules::ScanActiveX(TUnitInfo& item, const std::function<void()>& report) {
  TArrViruses candidates;
  db_.ActiveX.FindItems(item.CLSID, candidates);
  PVirusItem record = candidates.empty() ? db_.IEButton.FindItem(item.CLSID) : candidates.front();
  if (!record) return true;
  // The collector of a scan leaves the server's version strings to here: of
  // thousands of classes only those with a record need them (the preference
  // rule reads the company). Where the collector read them already, the same
  // strings come again.
  ApplyServerVersionStrings(system_, item.FileName, item);
  record = PreferMicrosoftRecord(record, candidates, item);
  item.Status = StatusFor(TScanSection::ActiveX, record->Verdict);
  if (item.FileName.empty()) return false;  // skipped: not listed, not counted
  item.Description = record->Description();
  item.Signature = record;
  report();
  return true;
}

// An item the collector could not read whole is always listed, so a value of a
// strange kind can neither hide itself nor lower its own verdict: its class id,
// when it has one, is still looked up and a threat record keeps it a threat;
// anything else makes it Suspicious. Its comment says what could not be read.
bool TScanRules::ScanUnreadable(TScanSection section, TUnitInfo& item, const std::function<void()>& report) {
  // Listed, so with its server's company as any listed class (see ScanActiveX).
  if (section == TScanSection::ActiveX) ApplyServerVersionStrings(system_, item.FileName, item);
  PVirusItem record = nullptr;
  if (!item.CLSID.empty()) {
    if (section == TScanSection::BHO) {
      record = db_.BHO.FindItem(item.CLSID);
    } else if (section == TScanSection::ActiveX) {
      TArrViruses candidates;
      db_.ActiveX.FindItems(item.CLSID, candidates);
      record = candidates.empty() ? db_.IEButton.FindItem(item.CLSID) : candidates.front();
    }
  }
  if (record && StatusFor(section, record->Verdict) == usThreat) {
    item.Status = usThreat;
    item.Signature = record;
  } else {
    item.Status = usSuspicious;
    item.Signature = nullptr;
  }
  item.Description = item.ReadError;
  report();
  return true;
}

TCommandFile TScanRules::ResolveCommand(const std::string& command, const TUnitInfo& item) {
  TCommandEnvironment env;
  env.FileExists = [&](const std::string& path) { return FileExistsInView(path, item); };
  env.Variable = [&](std::string_view name) -> std::optional<std::string> {
    std::string value;
    if (EqualsIgnoringAsciiCase(name, "windir") || EqualsIgnoringAsciiCase(name, "SystemRoot")) {
      value = system_.WindowsDir();
    } else if (EqualsIgnoringAsciiCase(name, "ProgramFiles")) {
      value = system_.ProgramFilesDir();
    } else {
      return system_.EnvironmentVariable(name);
    }
    if (value.empty()) return std::nullopt;
    return value;
  };
  for (std::string dir : {system_.SystemDir(), system_.WindowsDir()})
    if (!dir.empty()) env.SearchPath.push_back(std::move(dir));
  TCommandFile resolved = ResolveCommandFile(LowerCaseAscii(command), env);
  // A host program is Windows' own only in Windows' folder: one of that name
  // elsewhere is itself the file that runs, whatever it is handed.
  if (!resolved.Host.empty()) {
    const std::string dir = ExtractDirPart(resolved.Host);
    const std::string windows = system_.WindowsDir() + "\\";
    if (!dir.empty() && !StartsWithIgnoringAsciiCase(dir, windows)) {
      resolved.File = std::move(resolved.Host);
      resolved.Host.clear();
    }
  }
  return resolved;
}

namespace {

// What a RunOnceEx value starts: a command line, or "title|library|function"
// (the title may be empty) of which the library is the file: the first part
// whose name has an extension of a program or library, else the first part.
std::string CommandOfItem(const TUnitInfo& item) {
  const std::string& command = item.CommandLine.empty() ? item.FileName : item.CommandLine;
  if (item.Place != TPlaceId::RunOnceEx || command.find('|') == std::string::npos) return command;
  static constexpr std::string_view kRunnable[] = {".dll", ".exe", ".ocx", ".cpl", ".com", ".bat",
                                                   ".cmd", ".scr", ".vbs", ".js",  ".ps1", ".inf"};
  std::string first;
  for (const std::string& part : SplitString('|', command)) {
    const std::string trimmed = TrimText(part);
    if (trimmed.empty()) continue;
    if (first.empty()) first = trimmed;
    const std::string name = LowerCaseAscii(ExtractFileNamePart(CommandLineParam(trimmed, 0)));
    for (const std::string_view extension : kRunnable)
      if (name.size() > extension.size() && name.ends_with(extension)) return trimmed;
  }
  return first;
}

// Places whose items the database knows by their value's name and file.
bool IsRunKeyPlace(TPlaceId place) {
  return place == TPlaceId::None || place == TPlaceId::Run || place == TPlaceId::RunOnce;
}

constexpr char kSystemDefault[] = "What Windows itself starts here.";

}  // namespace

PVirusItem TScanRules::StartupRecord(const TUnitInfo& item, const std::string& path, TArrViruses& candidates) {
  const std::string file = FileNamePart(path);
  if (item.Place == TPlaceId::FailureCommand) {
    candidates.clear();
    if (PVirusItem record = db_.Service.FindService(file, item.Name)) return record;
  }
  if (IsRunKeyPlace(item.Place)) {
    db_.Startup.FindItems(item.Name, file, candidates);
  } else {
    db_.Startup.FindFileItems(file, candidates);
  }
  if (candidates.empty()) return nullptr;
  if (candidates.size() == 1) return candidates.front();
  // Several records for the file: the one naming the folder that holds it wins.
  std::string dir = ExtractDirPart(path);
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  const std::vector<std::string> parts = SplitString('\\', dir);
  if (!parts.empty()) {
    const std::string& folder = LowerCaseAscii(parts.back());
    for (PVirusItem candidate : candidates) {
      if (Contains(LowerCaseAscii(candidate->Description()), folder)) return candidate;
    }
  }
  return candidates.front();
}

bool TScanRules::IsSystemDefault(const TUnitInfo& item) {
  if (item.RootKey != kRegLocalMachine) return false;
  // Windows keeps its shell in its own folder; Wine keeps one in the system folder too.
  if (item.Place == TPlaceId::WinlogonShell)
    return EqualsIgnoringAsciiCase(item.FileName, system_.WindowsDir() + "\\explorer.exe") ||
           EqualsIgnoringAsciiCase(item.FileName, system_.SystemDir() + "\\explorer.exe");
  if (item.Place == TPlaceId::WinlogonUserinit)
    return EqualsIgnoringAsciiCase(item.FileName, system_.SystemDir() + "\\userinit.exe");
  return false;
}

bool TScanRules::ScanStartup(TUnitInfo& item, const std::function<void()>& report) {
  const std::string command = CommandOfItem(item);
  if (command.empty()) return false;  // skipped: not listed, not counted
  std::string path = ResolveCommand(command, item).File;
  // A line of switches alone starts nothing.
  if (!path.empty() && (path.front() == '/' || path.front() == '-')) path.clear();
  item.FileName = path;
  if (path.empty()) return true;  // abandoned: counted, not listed
  ReadVersionInfo(path, item);

  TArrViruses candidates;
  PVirusItem record = StartupRecord(item, path, candidates);
  if (record) {
    record = PreferMicrosoftRecord(record, candidates, item);
    const TScanSection section = item.Place == TPlaceId::FailureCommand && candidates.empty()
                                     ? TScanSection::Services
                                     : TScanSection::Startup;
    item.Status = StatusFor(section, record->Verdict);
    item.Description = record->Description();
    item.Signature = nullptr;  // startup items never keep their record
  } else if (IsSystemDefault(item)) {
    item.Status = usSecure;
    item.Description = kSystemDefault;
  } else {
    // What no record knows and hides itself is suspect.
    item.Status = item.Flags.empty() ? usUnknown : usSuspicious;
    if (!item.Flags.empty()) item.Description = item.Flags;
  }
  report();
  return true;
}
