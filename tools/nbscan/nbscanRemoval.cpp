/*
 * Runs the console removal and quarantine commands over a threat list and a quarantine folder.
 * RemoveThreats installs the removal routines with a standard-error reporter and drops the browser
 * and shell hooks no threat needs. It then removes every threat, printing each outcome through a
 * temporary OnRemoved callback. The quarantine commands list, restore or delete entries, printing
 * results to standard output and problems to standard error.
 */
#include "nbscanRemoval.h"

#include <cstdio>
#include <vector>

#include "removal/uMalwareCollector.h"
#include "removal/win32/uProcessControl.h"
#include "removal/win32/uQuarantineStore.h"
#include "removal/win32/uRemovalRoutines.h"

namespace {

constexpr int kExitOk = 0;
// Returned when a restore or delete of one entry fails.
constexpr int kExitError = 2;

// True when some item is a usThreat that also passes wanted; an empty list gives false.
bool AnyThreat(TMalwareCollector& list, bool (*wanted)(const TUnitInfo&)) {
  for (std::int32_t i = 0; i < list.Count(); ++i)
    if (list.Items(i).Status == usThreat && wanted(list.Items(i))) return true;
  return false;
}

}  // namespace

bool RemoveThreats(TMalwareCollector& found, const std::string& quarantineDir) {
  InstallRemovalRoutines(found, {quarantineDir, [](const std::string& text) {
                                   std::fprintf(stderr, "nbscan: %s\n", text.c_str());
                                 }});
  // A console run does not take the user's browsers and shell down for nothing.
  if (!AnyThreat(found, [](const TUnitInfo& item) { return item.Kind == ukActiveX || item.Kind == ukBHO; }))
    found.CloseBrowsers = nullptr;
  // Both shell hooks are cleared together, so the shell is never closed without being restarted.
  if (!AnyThreat(found, [](const TUnitInfo& item) { return item.Kind == ukBHO && item.LoadedByExplorer; })) {
    found.CloseExplorer = nullptr;
    found.StartExplorer = nullptr;
  }
  bool allDone = true;
  // Once one removal reports done as false, allDone stays false: done true, false, true ends as
  // false.
  found.OnRemoved = [&allDone](const TUnitInfo& item, bool done, const std::string& outcome) {
    allDone = allDone && done;
    std::printf("%s\t%s\t%s\t%s\n", outcome.c_str(), UnitKindNames[item.Kind], item.Name.c_str(),
                item.FileName.c_str());
  };
  found.RemoveAllThreats();
  // Cleared so the callback does not outlive the local allDone it refers to.
  found.OnRemoved = nullptr;
  std::fflush(stdout);
  return allDone;
}

int ListQuarantineEntries(const std::string& quarantineDir) {
  std::vector<std::string> problems, unverified;
  // Unreadable entries land in problems and are reported after every listed line.
  for (const TListedEntry& entry : ListQuarantine(quarantineDir, &problems)) {
    std::printf("%s\n", QuarantineListLine(entry, QuarantineStateName(entry)).c_str());
    // An entry whose seal fails is still printed; its explanation waits for standard error.
    if (!entry.Seal.ok()) unverified.push_back(UnverifiedEntryText(entry.Id, entry.Seal));
  }
  for (const std::string& problem : problems) std::fprintf(stderr, "nbscan: unreadable entry %s\n", problem.c_str());
  // Listed all the same (the user sees them, and may delete them), with why none of them can be restored.
  for (const std::string& text : unverified) std::fprintf(stderr, "nbscan: %s\n", text.c_str());
  std::fflush(stdout);
  // Success even when entries were unreadable or unverified.
  return kExitOk;
}

namespace {

using TQuarantineAction = bool (*)(const std::string& dir, const std::string& id, std::string& error);

// Runs one action on a quarantine entry and says how it went: "<done> ID" on
// standard output, or "cannot <verb> ID: why" on standard error.
int RunOnQuarantineEntry(TQuarantineAction action, const char* verb, const char* done,
                         const std::string& quarantineDir, const std::string& id) {
  std::string error;
  // On failure the action fills error, which is shown after the id.
  if (!action(quarantineDir, id, error)) {
    std::fprintf(stderr, "nbscan: cannot %s %s: %s\n", verb, id.c_str(), error.c_str());
    return kExitError;
  }
  std::printf("%s %s\n", done, id.c_str());
  return kExitOk;
}

}  // namespace

int RestoreQuarantineEntry(const std::string& quarantineDir, const std::string& id) {
  return RunOnQuarantineEntry([](const std::string& dir, const std::string& entry,
                                 std::string& error) { return RestoreQuarantine(dir, entry, error); },
                              "restore", "restored", quarantineDir, id);
}

int DeleteQuarantineEntry(const std::string& quarantineDir, const std::string& id) {
  // DeleteQuarantine already has the action's signature, so it is passed directly.
  return RunOnQuarantineEntry(DeleteQuarantine, "delete", "deleted", quarantineDir, id);
}
