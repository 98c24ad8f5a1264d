#pragma once
// The Startup folders: the current user's, the common one and every other
// loaded user's whose folder the user's hive names. Every file in them is an
// item (desktop.ini excepted): a shortcut stands for the command it starts,
// anything else for itself. The marks of StartupApproved\StartupFolder say
// which the user turned off.
#include <optional>
#include <string>
#include <vector>

#include "inventory/win32/uPlaceWalk.h"

void CollectStartupFolderPlace(TPlaceWalk& walk);

// One Startup folder and whose it is.
struct TStartupFolder {
  std::string Path;
  TRegRoot MarksRoot;       // whose StartupApproved marks apply: HKCU, HKLM, or HKEY_USERS with the prefix
  std::string MarksPrefix;  // "\<hive>" below HKEY_USERS; empty otherwise
  std::string User;         // another user's account; empty for the current user's and the common folder
};

// The folders a collection reads: the current user's, the common one, then
// each other loaded user's that the user's hive names.
std::vector<TStartupFolder> StartupFolders(const std::vector<TLoadedUser>& users);

// Another user's Startup folder as that user's hive names it (Explorer's
// Shell Folders\Startup); empty when it names none.
std::string UsersStartupFolder(const std::string& hive);

// Tests: the folders collections read instead of the system's, so a test's
// files never reach the scans other tests run in the same prefix; nothing: the
// system's again.
void OverrideStartupFolders(std::optional<std::vector<TStartupFolder>> folders);
