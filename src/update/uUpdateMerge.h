#pragma once
// Folds the downloaded update files into the five databases and reloads those
// whose file was rewritten. Main thread only, never while a scan runs.
#include <string>

// The masks in merge order and their databases: *.db1 startup, *.db2 browser
// helper objects, *.db3 ActiveX, *.db5 toolbar buttons, then *.db4 services
// (the service database takes its updates like the other four).
// False when an update file is still waiting afterwards (it could not be merged).
bool MergeUpdateFiles(const std::string& updatesDir);
