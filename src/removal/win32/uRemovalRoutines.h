#pragma once
// The routines that remove an item of each kind from the system, and their
// installation into the removal engine.
#include <windows.h>

#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "inventory/uCollector.h"
#include "inventory/uUserHives.h"
#include "removal/uFileGuard.h"
#include "removal/uQuarantine.h"
#include "removal/win32/uQuarantineKey.h"

class TMalwareCollector;

// How long UnregisterServer waits for the registration tool: the server file
// may only be deleted after its own unregistration has run, and half a minute
// is far beyond what a server needs for it (one that hangs keeps its file).
inline constexpr DWORD kUnregisterServerWaitMs = 30000;

// Shows the one notice a removal gives itself: "Please restart your computer
// for applying changes." when a service would not stop.
using TRemovalNotice = std::function<void(const std::string& text)>;

// What a removal needs beside the item: where it keeps its quarantine copies
// (empty: none is taken), how it tells the user something, how large the
// quarantine folder may grow (lowered only by tests) and where the key that
// seals the copies is kept (another place only in tests).
struct TRemovalContext {
  std::string QuarantineDir;
  TRemovalNotice Notice;
  std::uint64_t QuarantineCap = kMaxQuarantineBytes;
  TQuarantineKeyPlace KeyPlace = MachineQuarantineKeyPlace();
  // What the system says about a server file before a removal unregisters and
  // deletes it (removal/uFileGuard.h); empty: the system is asked
  // (SystemServerFileFacts). Tests give answers Wine cannot.
  std::function<TServerFileFacts(const TUnitInfo& item, const std::string& file)> ServerFileFacts = {};
};

// What became of a server file.
enum class TFileDeletion { Deleted, AtRestart, Failed };

// Whether a name read from the system names one registry key: not empty, no
// backslash (which would reach a parent's or another key's subtree).
bool IsOneKeyName(const std::string& name);

// The keys below HKEY_CLASSES_ROOT that a server's own unregistration deletes
// besides its class key, as the class key names them: its ProgID and
// version-independent ProgID keys (only where such a key's CLSID names this
// class back, so a hostile value never takes in a foreign key) and its type
// library's key "TypeLib\<id>". Names that are not one key's name, or that
// name a key of the class root's own structure, are left out.
// Read in the registry view `view` below the class root `root` (another
// user's classes hive, or HKEY_CLASSES_ROOT); the keys are relative to it.
std::vector<std::string> ServerCompanionKeys(const std::string& classId, TRegView view = TRegView::Default,
                                             const TClassRoot& root = {kRegClassesRoot, ""});

// Runs the registration tool hidden to unregister the server file its path
// names in the registry view `view`, and waits for it (at most
// kUnregisterServerWaitMs). The tool is the system's own of the view's
// bitness, from its system folder, and is handed the path by which it opens
// that file. True when it ran and ended in time.
bool UnregisterServer(const std::string& fileName, TRegView view);
// Deletes the file (by the path this process opens it, see util/uViewPath.h),
// or where that fails while the file is still there (a process keeps it
// loaded), schedules its deletion at the next restart.
TFileDeletion DeleteServerFile(const std::string& fileName);
// Deletes HKEY_CLASSES_ROOT\CLSID\<classId> of a registry view with its whole
// subtree; true when the key itself was deleted.
bool DeleteCLSIDKey(const std::string& classId, TRegView view = TRegView::Default,
                    const TClassRoot& root = {kRegClassesRoot, ""});

// The removal of one item of each kind. `outcome` receives the row's few words.
// With a quarantine folder, what the removal will destroy is saved there
// first (the value; the server file and its class key, and the helper
// object's key; the service's key); when that copy cannot be made the removal
// does nothing, returns false and tells the user why.
bool RemoveStartupItem(TUnitInfo& item, std::string& outcome, const TRemovalContext& context = {});
bool RemoveActiveXItem(TUnitInfo& item, std::string& outcome, const TRemovalContext& context = {});
bool RemoveBHOItem(TUnitInfo& item, std::string& outcome, const TRemovalContext& context = {});
bool RemoveServiceItem(TUnitInfo& item, std::string& outcome, const TRemovalContext& context = {});

// Plugs the routines above and the process steps into the engine.
void InstallRemovalRoutines(TMalwareCollector& collector, TRemovalContext context);
