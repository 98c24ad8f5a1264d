#pragma once
#include <string>

// The base address in effect: `override` when not empty (the console's
// --server), else the "UpdateServer" value under HKEY_CURRENT_USER\Software\Nettlebane
// when it is present and a text, else kDefaultUpdateServer. The result is not
// checked here: the run refuses what is no web address.
std::string UpdateServerAddress(const std::string& override = "");
