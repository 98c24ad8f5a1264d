#pragma once
// The routines that remove an item of each kind from the system, and their
// installation into the removal engine.
#include <windows.h>

#include <functional>
#include <string>

#include "inventory/uCollector.h"

class TMalwareCollector;

// How long UnregisterServer waits for the registration tool: the server file
// may only be deleted after its own unregistration has run, and half a minute
// is far beyond what a server needs for it (one that hangs keeps its file).
inline constexpr DWORD kUnregisterServerWaitMs = 30000;

// Shows the one notice a removal gives itself: "Please restart your computer
// for applying changes." when a service would not stop.
using TRemovalNotice = std::function<void(const std::string& text)>;

// What became of a server file.
enum class TFileDeletion { Deleted, AtRestart, Failed };

// Runs the registration tool hidden to unregister the server file and waits
// for it (at most kUnregisterServerWaitMs). True when it ran and ended in time.
bool UnregisterServer(const std::string& fileName);
// Deletes the file, or where that fails while the file is still there (a
// process keeps it loaded), schedules its deletion at the next restart.
TFileDeletion DeleteServerFile(const std::string& fileName);
// Deletes HKEY_CLASSES_ROOT\CLSID\<classId> with its whole subtree; true when
// the key itself was deleted.
bool DeleteCLSIDKey(const std::string& classId);

// The removal of one item of each kind. `outcome` receives the row's few words.
bool RemoveStartupItem(TUnitInfo& item, std::string& outcome);
bool RemoveActiveXItem(TUnitInfo& item, std::string& outcome);
bool RemoveBHOItem(TUnitInfo& item, std::string& outcome);
bool RemoveServiceItem(TUnitInfo& item, std::string& outcome, const TRemovalNotice& notice);

// Plugs the routines above and the process steps into the engine.
void InstallRemovalRoutines(TMalwareCollector& collector, TRemovalNotice notice);
