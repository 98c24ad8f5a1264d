#pragma once
// The users whose hives are loaded under HKEY_USERS besides the current one
// (other signed-in users, the service accounts), with the names of their
// accounts: the places of each user's Run keys and classes.
#include <string>
#include <vector>

#include "inventory/uCollector.h"

struct TLoadedUser {
  std::string Hive;     // its key under HKEY_USERS ("S-1-5-21-...")
  std::string Account;  // "DOMAIN\name", or the hive's name where the account is not known
};

// Every loaded user other than the current one, in HKEY_USERS' order; a hive
// loaded under two names (a link, as the local system's) once. A list that
// cannot be read is noted in the collector.
std::vector<TLoadedUser> OtherLoadedUsers(TCollector& collector);

// The security identifier of the user this program runs as ("S-1-5-21-..."),
// the name of that user's hive; empty when it cannot be had.
std::string CurrentUserSid();
