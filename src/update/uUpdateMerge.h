#pragma once
// Folds the downloaded update files into the five databases and reloads those
// whose file was rewritten. Main thread only, never while a scan runs.
#include <string>
#include <vector>

#include "db/uBaseDB.h"

// What the merge step of a run did.
struct TMergeOutcome {
  bool ok = true;  // every update file waiting was merged
  // Update files moved aside into the updates folder's kRejectedUpdatesFolder,
  // in merge order: each is told to the user by name.
  std::vector<TRejectedUpdate> rejected;
};

// The masks in merge order and their databases: *.db1 startup, *.db2 browser
// helper objects, *.db3 ActiveX, *.db5 toolbar buttons, then *.db4 services
// (the service database takes its updates like the other four). Signatures are
// checked first, over all five: when a waiting file is unsigned or badly
// signed, those files are set aside and no database changes. Not ok when an
// update file was refused or is still waiting afterwards (it could not be merged).
TMergeOutcome MergeUpdateFiles(const std::string& updatesDir);
