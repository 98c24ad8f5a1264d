#pragma once
// nbscan's removal and quarantine commands.
#include <string>

class TMalwareCollector;

// --remove-threats: removes every Threat of the list with the passes of the
// window's Remove All Threats, quarantining first, and prints one line per
// item: outcome, kind, name, file. The browsers are closed only when a server
// is to be removed, the shell only when a helper object it loads is. True when
// every removal was done.
bool RemoveThreats(TMalwareCollector& found, const std::string& quarantineDir);

// --quarantine-list: one line per entry, id first. Exit status.
int ListQuarantineEntries(const std::string& quarantineDir);
// --restore ID. Exit status.
int RestoreQuarantineEntry(const std::string& quarantineDir, const std::string& id);
// --quarantine-delete ID. Exit status.
int DeleteQuarantineEntry(const std::string& quarantineDir, const std::string& id);
