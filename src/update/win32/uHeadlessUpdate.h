#pragma once
// The update run without a window (nbscan --update): the same steps as the
// update page, every request synchronous, the log written as plain text.
#include <cstdio>
#include <string>

// Runs one update against `server` with update files saved in updatesDir; the
// databases must be loaded. The stored settings are read first, so the
// requests take the proxy the window's take. No question is asked: an announcement is printed,
// not opened. True when the run completed without an error.
bool RunHeadlessUpdate(const std::string& server, const std::string& updatesDir, std::FILE* out);
