// scanbench [--db-dir DIR] [--runs N]
// Times a whole scan against the least the same work can cost, in this one
// process, the two sides alternating run by run so machine noise hits both:
//   scan       the scan run as the program does it (inventory, lookups, files,
//              version information), without the fixed pauses and without events
//   bare walk  every key and service the scan visits, read with plain calls into
//              fixed buffers and one handle held per root, in each registry view
//              of the system (the user's keys, which the views share, once): the
//              four Run keys with every value and every other loaded user's two,
//              every other autostart place's keys (each with its values, each
//              subkey opened with its values, and the class each shell hook
//              names with its server key), in the hives the place is read in,
//              the browser helper object list with each registration, its class
//              key and server key, every class key under CLSID (and under every
//              other user's classes) with its server key or install record, the
//              service list and each service's configuration through one manager,
//              and each service's key with its failure command and library;
//              the Startup folders with each file's first block, and the
//              scheduler's task files, each read whole.
//              No items, no files, no verdicts.
// Prints the medians, their spread (the middle half of the runs) and the ratio.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "../common/uBenchStats.h"
#include "inventory/uAutostartPlaces.h"
#include "inventory/uUserHives.h"
#include "inventory/win32/uActiveXCollector.h"
#include "inventory/win32/uBHOCollector.h"
#include "inventory/win32/uLoadedUsers.h"
#include "inventory/win32/uScheduledTaskPlace.h"
#include "inventory/win32/uServiceCollector.h"
#include "inventory/win32/uStartupCollector.h"
#include "scan/win32/uScanFactory.h"
#include "util/win32/uHandles.h"
#include "util/win32/uProgram.h"
#include "util/win32/uRegViewAccess.h"
#include "util/win32/uWideText.h"

namespace {

class TSilentEvents : public IScanEvents {
public:
  int listed = 0;
  void OnSectionProgress(const std::string&, std::int32_t, std::int32_t) override {}
  void OnStatus(const std::string&) override {}
  void OnProgress(const std::string&, std::int32_t, std::int32_t) override {}
  void OnItemFound(TUnitInfo&, std::int32_t) override { ++listed; }
  void OnFinish() override {}
};

struct TWalkCounts {
  int runValues = 0, helpers = 0, classes = 0, services = 0;
};

// Fixed buffers for every read of the walk: the floor allocates nothing per key.
struct TBuffers {
  wchar_t name[512];
  BYTE data[16384];
  std::vector<ENUM_SERVICE_STATUSW> services = std::vector<ENUM_SERVICE_STATUSW>(4096);
  alignas(QUERY_SERVICE_CONFIGW) BYTE config[8192];
};

// The view flag every open of the walk passes (each walk part sets it per view).
REGSAM gView = 0;

TRegKey Open(HKEY parent, const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, path, 0, KEY_ALL_ACCESS | gView, &key) != ERROR_SUCCESS) return TRegKey();
  return TRegKey(key);
}

// Runs walk once per registry view of the system, the view's flag set.
template <typename Walk>
void InEachView(Walk walk) {
  for (const TRegView view : SystemRegViews()) {
    gView = RegViewAccess(view);
    walk();
  }
  gView = 0;
}

// The hives of the other loaded users, as the scan finds them (found once, untimed).
const std::vector<std::wstring>& OtherHives() {
  static const std::vector<std::wstring> hives = [] {
    std::vector<std::wstring> found;
    TStartupCollection scratch;
    for (const TLoadedUser& user : OtherLoadedUsers(scratch)) found.push_back(Utf8ToWide(user.Hive));
    return found;
  }();
  return hives;
}

void ReadValue(HKEY key, const wchar_t* name, TBuffers& b) {
  DWORD type = 0, size = sizeof b.data;
  RegQueryValueExW(key, name, nullptr, &type, b.data, &size);
}

// Calls visit(name) for every subkey name of key.
template <typename Visit>
void ForEachSubKey(HKEY key, TBuffers& b, Visit visit) {
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof b.name / sizeof *b.name;
    if (RegEnumKeyExW(key, index, b.name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return;
    visit(std::wstring(b.name, length));
  }
}

// A class key: its name, then its server key or, without one, its install record.
void WalkClass(HKEY classes, const std::wstring& id, bool installRecord, TBuffers& b) {
  TRegKey classKey = Open(classes, id.c_str());
  if (!classKey) return;
  ReadValue(classKey.get(), nullptr, b);
  if (TRegKey server = Open(classKey.get(), L"InprocServer32")) {
    ReadValue(server.get(), nullptr, b);
  } else if (installRecord) {
    if (TRegKey installed = Open(classKey.get(), L"InstalledVersion")) ReadValue(installed.get(), L"Path", b);
  }
}

void WalkRunKey(HKEY root, const std::wstring& path, TBuffers& b, TWalkCounts& counts) {
  TRegKey key = Open(root, path.c_str());
  if (!key) return;
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof b.name / sizeof *b.name, type = 0, size = sizeof b.data;
    if (RegEnumValueW(key.get(), index, b.name, &length, nullptr, &type, b.data, &size) != ERROR_SUCCESS) break;
    ++counts.runValues;
  }
}

// Every value of a key with its data; with `classes`, the class each value's
// name or data names (a shell hook) with its server key.
void WalkPlaceValues(HKEY key, HKEY classes, TBuffers& b, TWalkCounts& counts) {
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof b.name / sizeof *b.name, type = 0, size = sizeof b.data;
    if (RegEnumValueW(key, index, b.name, &length, nullptr, &type, b.data, &size) != ERROR_SUCCESS) break;
    ++counts.runValues;
    if (!classes) continue;
    const std::wstring name(b.name, length);
    const wchar_t* data = reinterpret_cast<const wchar_t*>(b.data);
    const std::wstring id = !name.empty() && name[0] == L'{' ? name : std::wstring(data, wcsnlen(data, size / 2));
    if (!id.empty() && id[0] == L'{') WalkClass(classes, id, false, b);
  }
}

// One key of an autostart place: its values, and each subkey with its values.
void WalkPlaceKey(HKEY root, const std::wstring& path, HKEY classes, TBuffers& b, TWalkCounts& counts) {
  TRegKey key = Open(root, path.c_str());
  if (!key) return;
  WalkPlaceValues(key.get(), classes, b, counts);
  std::vector<std::wstring> names;
  ForEachSubKey(key.get(), b, [&](const std::wstring& name) { names.push_back(name); });
  for (const std::wstring& name : names) {
    if (TRegKey sub = Open(key.get(), name.c_str())) WalkPlaceValues(sub.get(), classes, b, counts);
  }
}

bool IsClassHookPlace(TPlaceId id) {
  return id == TPlaceId::ShellServiceObjectDelayLoad || id == TPlaceId::ShellExecuteHooks ||
         id == TPlaceId::SharedTaskScheduler || id == TPlaceId::ShellIconOverlay || id == TPlaceId::ContextMenuHandler;
}

void WalkOtherPlaces(TBuffers& b, TWalkCounts& counts) {
  for (const TAutostartPlace& place : AutostartPlaces()) {
    if (place.Removal == TPlaceRemoval::Kind || place.Id == TPlaceId::Run || place.Id == TPlaceId::RunOnce ||
        place.Id == TPlaceId::FailureCommand)
      continue;
    for (const char* key : place.Keys) {
      if (!key) break;
      const std::wstring path = Utf8ToWide(key);
      const bool hooks = IsClassHookPlace(place.Id);
      if (place.Scope & psMachine) {
        InEachView([&] {
          TRegKey classes = hooks ? Open(HKEY_CLASSES_ROOT, L"CLSID") : TRegKey();
          WalkPlaceKey(HKEY_LOCAL_MACHINE, path, classes.get(), b, counts);
        });
      }
      if (!(place.Scope & psUsers)) continue;
      TRegKey classes = hooks ? Open(HKEY_CLASSES_ROOT, L"CLSID") : TRegKey();
      WalkPlaceKey(HKEY_CURRENT_USER, path, classes.get(), b, counts);
      for (const std::wstring& hive : OtherHives())
        WalkPlaceKey(HKEY_USERS, hive + L"\\" + path, classes.get(), b, counts);
    }
  }
}

// The Startup folders: each file's first block read (what reading a shortcut
// needs at least), in the current user's, the common and every other loaded
// user's folder that the user's hive names.
void WalkStartupFolder(const std::wstring& folder, TBuffers& b, TWalkCounts& counts) {
  if (folder.empty()) return;
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                       nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    ++counts.runValues;
    const HANDLE file = CreateFileW((folder + L"\\" + found.cFileName).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    DWORD read = 0;
    ReadFile(file, b.data, 4096, &read, nullptr);
    CloseHandle(file);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

std::wstring KnownFolderPath(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
  std::wstring folder = path ? path : L"";
  CoTaskMemFree(path);
  return folder;
}

void WalkStartupFolders(TBuffers& b, TWalkCounts& counts) {
  static const std::vector<std::wstring> folders = [] {
    std::vector<std::wstring> found = {KnownFolderPath(FOLDERID_Startup), KnownFolderPath(FOLDERID_CommonStartup)};
    for (const std::wstring& hive : OtherHives()) {
      const std::wstring shellFolders =
          hive + L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
      TRegKey key = Open(HKEY_USERS, shellFolders.c_str());
      wchar_t path[MAX_PATH] = {};
      DWORD size = sizeof path - sizeof(wchar_t), type = 0;
      if (key && RegQueryValueExW(key.get(), L"Startup", nullptr, &type, reinterpret_cast<BYTE*>(path), &size) ==
                     ERROR_SUCCESS &&
          type == REG_SZ && std::find(found.begin(), found.end(), path) == found.end())
        found.push_back(path);
    }
    return found;
  }();
  for (const std::wstring& folder : folders) WalkStartupFolder(folder, b, counts);
}

// The scheduler's task files, each read whole (up to what a task file may hold).
void WalkTaskFolder(const std::wstring& folder, TBuffers& b, TWalkCounts& counts, int depth) {
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                       nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (depth < 16) WalkTaskFolder(path, b, counts, depth + 1);
      continue;
    }
    ++counts.runValues;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    DWORD read = 0;
    while (ReadFile(file, b.data, sizeof b.data, &read, nullptr) && read > 0) {
    }
    CloseHandle(file);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

void WalkRunKeys(TBuffers& b, TWalkCounts& counts) {
  static const std::wstring kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  static const std::wstring kRunOnce = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  // The user's keys are one key in both views: read once.
  for (const std::wstring& path : {kRun, kRunOnce}) WalkRunKey(HKEY_CURRENT_USER, path, b, counts);
  InEachView([&] {
    for (const std::wstring& path : {kRun, kRunOnce}) WalkRunKey(HKEY_LOCAL_MACHINE, path, b, counts);
  });
  for (const std::wstring& hive : OtherHives())
    for (const std::wstring& path : {kRun, kRunOnce}) WalkRunKey(HKEY_USERS, hive + L"\\" + path, b, counts);
  WalkOtherPlaces(b, counts);
  WalkStartupFolders(b, counts);
  WalkTaskFolder(Utf8ToWide(TasksFolder()), b, counts, 0);
}

void WalkHelpersInView(TBuffers& b, TWalkCounts& counts) {
  TRegKey classes = Open(HKEY_CLASSES_ROOT, L"CLSID");
  TRegKey helpers =
      Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects");
  if (!helpers) return;
  ForEachSubKey(helpers.get(), b, [&](const std::wstring& id) {
    ++counts.helpers;
    if (TRegKey registration = Open(helpers.get(), id.c_str())) ReadValue(registration.get(), L"NoExplorer", b);
    WalkClass(classes.get(), id, false, b);
  });
}

void WalkHelpers(TBuffers& b, TWalkCounts& counts) {
  InEachView([&] { WalkHelpersInView(b, counts); });
}

void WalkClassRoot(HKEY root, const std::wstring& path, TBuffers& b, TWalkCounts& counts) {
  TRegKey classes = Open(root, path.c_str());
  if (!classes) return;
  ForEachSubKey(classes.get(), b, [&](const std::wstring& id) {
    ++counts.classes;
    WalkClass(classes.get(), id, true, b);
  });
}

void WalkClasses(TBuffers& b, TWalkCounts& counts) {
  InEachView([&] {
    WalkClassRoot(HKEY_CLASSES_ROOT, L"CLSID", b, counts);
    for (const std::wstring& hive : OtherHives())
      WalkClassRoot(HKEY_USERS, Utf8ToWide(ClassesHiveOf(WideToUtf8(hive))) + L"\\CLSID", b, counts);
  });
}

void WalkServices(TBuffers& b, TWalkCounts& counts) {
  TServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return;
  DWORD needed = 0, returned = 0;
  for (;;) {
    const DWORD bytes = static_cast<DWORD>(b.services.size() * sizeof(ENUM_SERVICE_STATUSW));
    DWORD resume = 0;
    if (EnumServicesStatusW(manager.get(), SERVICE_WIN32, SERVICE_STATE_ALL, b.services.data(), bytes, &needed,
                            &returned, &resume) ||
        GetLastError() != ERROR_MORE_DATA) {
      break;
    }
    // Grown once, on the untimed first walk, to hold every service.
    b.services.resize(b.services.size() + needed / sizeof(ENUM_SERVICE_STATUSW) + 1);
  }
  for (DWORD i = 0; i < returned; ++i) {
    ++counts.services;
    TServiceHandle service(OpenServiceW(manager.get(), b.services[i].lpServiceName, SERVICE_ALL_ACCESS));
    if (!service) continue;
    QueryServiceConfigW(service.get(), reinterpret_cast<QUERY_SERVICE_CONFIGW*>(b.config), sizeof b.config,
                        &needed);
    const std::wstring key = std::wstring(L"System\\CurrentControlSet\\Services\\") + b.services[i].lpServiceName;
    if (TRegKey serviceKey = Open(HKEY_LOCAL_MACHINE, key.c_str())) {
      ReadValue(serviceKey.get(), L"FailureCommand", b);
      if (TRegKey parameters = Open(serviceKey.get(), L"Parameters")) ReadValue(parameters.get(), L"ServiceDll", b);
    }
  }
}

// The parts of the walk, in the order the scan's inventory visits them.
using TWalkPart = void (*)(TBuffers&, TWalkCounts&);
constexpr TWalkPart kWalkParts[] = {WalkHelpers, WalkServices, WalkClasses, WalkRunKeys};

TWalkCounts BareWalk(TBuffers& b) {
  TWalkCounts counts;
  for (TWalkPart part : kWalkParts) part(b, counts);
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ProgramDir();
  int runs = 15;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--db-dir") dir = argv[i + 1];
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }
  TScanFactory factory;
  if (!factory.LoadDatabases(dir)) {
    for (const TSkippedPlace& place : factory.DatabaseProblems())
      std::fprintf(stderr, "scanbench: %s\n", SkippedPlaceText(place).c_str());
  }
  auto buffers = std::make_unique<TBuffers>();
  TSilentEvents events;
  TWalkCounts counts;
  auto scanOnce = [&] {
    TScanGate gate;
    gate.FixedPauses = false;
    factory.NewRun(events, gate)->Execute();
  };
  // One of each first, untimed: the registry and the files are then as warm
  // for the timed runs of both sides.
  scanOnce();
  counts = BareWalk(*buffers);
  events.listed = 0;

  std::vector<double> scans, walks;
  for (int run = 0; run < runs; ++run) {
    // Which side goes first alternates, so neither always finds the other's warmth.
    if (run % 2 == 0) {
      scans.push_back(BenchSeconds(scanOnce));
      walks.push_back(BenchSeconds([&] { counts = BareWalk(*buffers); }));
    } else {
      walks.push_back(BenchSeconds([&] { counts = BareWalk(*buffers); }));
      scans.push_back(BenchSeconds(scanOnce));
    }
  }
  const int items = BHOCollection().Count() + ServiceCollection().Count() + ActiveXCollector().Count() +
                    StartupCollection().Count();
  std::printf("walked: %d startup values, %d helper objects, %d classes, %d services; "
              "scan: %d items inventoried, %d listed; runs: %d\n",
              counts.runValues, counts.helpers, counts.classes, counts.services, items, events.listed / runs, runs);
  PrintBenchTimes("scan", scans);
  PrintBenchTimes("bare walk", walks);
  PrintBenchRatio("scan/bare walk", scans, walks);

  // Where the time goes: each collector alone, as in a run (the class
  // collectors sharing the run's file cache, the ActiveX collector leaving
  // server version strings to the verdicts), beside its part of the walk, and
  // then the verdict rules over what it collected; medians over a few runs.
  constexpr int kParts = 4;
  std::vector<double> parts[kParts], walkParts[kParts], verdicts[kParts];
  TCollector* const collectors[kParts] = {&BHOCollection(), &ServiceCollection(), &ActiveXCollector(),
                                          &StartupCollection()};
  constexpr TScanSection kSectionOf[kParts] = {TScanSection::BHO, TScanSection::Services, TScanSection::ActiveX,
                                               TScanSection::Startup};
  IScanRules& rules = factory.Rules();
  for (int run = 0; run < std::min(runs, 7); ++run) {
    rules.BeginRun();
    for (int i = 0; i < kParts; ++i) {
      parts[i].push_back(BenchSeconds([&] { collectors[i]->Collect(); }));
      TWalkCounts ignored;
      walkParts[i].push_back(BenchSeconds([&] { kWalkParts[i](*buffers, ignored); }));
    }
    // In the run's order of sections, after the whole inventory, as a scan does.
    for (const int i : {1, 0, 2, 3}) {
      verdicts[i].push_back(BenchSeconds([&] {
        for (std::int32_t item = 0; item < collectors[i]->Count(); ++item) {
          rules.ProcessItem(kSectionOf[i], collectors[i]->Items(item), [] {});
        }
      }));
    }
    rules.EndRun();
  }
  const char* const names[kParts] = {"BHO", "services", "ActiveX", "startup"};
  std::printf("alone (medians, collector / its walk):");
  for (int i = 0; i < kParts; ++i) {
    std::printf(" %s %.3f / %.3f ms%s", names[i], BenchSpreadOf(parts[i]).median * 1e3,
                BenchSpreadOf(walkParts[i]).median * 1e3, i < kParts - 1 ? "," : "\n");
  }
  std::printf("verdicts alone (medians):");
  for (int i = 0; i < kParts; ++i) {
    std::printf(" %s %.3f ms%s", names[i], BenchSpreadOf(verdicts[i]).median * 1e3, i < kParts - 1 ? "," : "\n");
  }
  return 0;
}
