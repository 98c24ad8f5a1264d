// Service control and the service collector against Wine's service control
// manager, with a service program of our own (fixtures/nbtestsvc.c).
#include "inventory/win32/uService.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inventory/win32/uRegistrySandbox.h"
#include "inventory/win32/uServiceCollector.h"
#include "support/uTestPaths.h"
#include "util/uText.h"
#include "util/uUtils.h"
#include "util/win32/uHandles.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uWideText.h"

namespace {

// How long the tests wait for the manager to report a state change of the
// fixture service; it takes well under a second under Wine.
constexpr DWORD kStateChangeTimeoutMs = 10000;

std::string UniqueName(const std::string& tag) { return "NbTest" + tag + "-" + std::to_string(GetCurrentProcessId()); }

DWORD CurrentState(SC_HANDLE service) {
  SERVICE_STATUS status{};
  return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

bool WaitForState(SC_HANDLE service, DWORD state) {
  const ULONGLONG deadline = GetTickCount64() + kStateChangeTimeoutMs;
  while (CurrentState(service) != state) {
    if (GetTickCount64() > deadline) return false;
    Sleep(20);
  }
  return true;
}

// A demand-start service of our own, deleted (after it has ended) by the destructor.
class TTestService {
public:
  TTestService(const std::string& tag, const std::string& imagePath) : name_(UniqueName(tag)) {
    manager_.reset(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    service_.reset(CreateServiceA(manager_.get(), name_.c_str(), name_.c_str(), SERVICE_ALL_ACCESS,
                                  SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                  imagePath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  }
  ~TTestService() {
    if (!service_) return;
    SERVICE_STATUS status{};
    ControlService(service_.get(), SERVICE_CONTROL_STOP, &status);
    WaitForState(service_.get(), SERVICE_STOPPED);
    DeleteService(service_.get());
  }
  static std::string Program(const char* mode) {
    return "\"" + BuildPath("tests/inventory/nbtestsvc.exe") + "\" " + mode;
  }
  bool Created() const { return service_.valid(); }
  bool Start() { return StartServiceA(service_.get(), 0, nullptr) && WaitForState(service_.get(), SERVICE_RUNNING); }
  SC_HANDLE get() const { return service_.get(); }
  const std::string& Name() const { return name_; }

private:
  std::string name_;
  TServiceHandle manager_, service_;
};

ULONGLONG MillisecondsOf(const std::function<void()>& call) {
  const ULONGLONG start = GetTickCount64();
  call();
  return GetTickCount64() - start;
}

}  // namespace

TEST(Services, EnumerationListsWin32ServicesWithTheirImagePaths) {
  TTestService ours("Enum", TTestService::Program("run"));
  ASSERT_TRUE(ours.Created());
  std::vector<std::string> names = {"kept"}, displayNames = {"kept"};
  ASSERT_TRUE(EnumServices("", kWin32ServiceTypes, kAllServiceStates, names, displayNames));
  ASSERT_EQ(names.size(), displayNames.size());
  EXPECT_EQ(names.front(), "kept");  // appended, never replaced
  auto listed = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
  EXPECT_TRUE(listed(ours.Name()));
  EXPECT_TRUE(listed("RpcSs"));     // one of Wine's own services
  EXPECT_FALSE(listed("MountMgr"));  // a kernel driver: not of the Win32 types

  EXPECT_EQ(GetServiceImagePath("", ours.Name()), TTestService::Program("run"));
  EXPECT_NE(LowerCaseAscii(GetServiceImagePath("", "RpcSs")).find("rpcss.exe"), std::string::npos);
  EXPECT_EQ(GetServiceImagePath("", UniqueName("Missing")), "");
  // As the inventory reads them: a service gone since the enumeration is no error.
  const TServiceHandle manager = OpenServiceManager("", SC_MANAGER_ALL_ACCESS);
  ASSERT_TRUE(manager);
  const TServiceImagePath image = ReadServiceImagePath(manager.get(), ours.Name());
  EXPECT_EQ(image.Path, TTestService::Program("run"));
  EXPECT_EQ(image.Error, "");
  const TServiceImagePath missing = ReadServiceImagePath(manager.get(), UniqueName("Missing"));
  EXPECT_EQ(missing.Path, "");
  EXPECT_EQ(missing.Error, "");
  EXPECT_FALSE(GetServiceConfig("", UniqueName("Missing")).has_value());
  const std::optional<TServiceConfig> config = GetServiceConfig("", ours.Name());
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->Config().dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
  EXPECT_GT(config->Size(), sizeof(QUERY_SERVICE_CONFIGA));
}

// More services than the first buffer holds: the buffer grows until the whole
// list fits, and nothing is left out. Creating the hundreds of services that
// would fill the real first buffer (147,492 bytes) is slow under Wine, so the
// test starts the enumeration with buffers too small for the prefix's own
// services (one entry's bytes, and a few hundred bytes) and adds a few of ours.
TEST(Services, EnumerationGrowsItsBufferUntilEveryServiceIsListed) {
  std::vector<std::unique_ptr<TTestService>> ours;
  for (int i = 0; i < 3; ++i) {
    ours.push_back(std::make_unique<TTestService>("Grow" + std::to_string(i), TTestService::Program("run")));
    ASSERT_TRUE(ours.back()->Created());
  }
  TServiceHandle manager = OpenServiceManager("", SC_MANAGER_ALL_ACCESS);
  ASSERT_TRUE(manager);
  std::vector<std::string> all, allDisplay;
  ASSERT_TRUE(EnumServices(manager.get(), kWin32ServiceTypes, kAllServiceStates, all, allDisplay));
  ASSERT_GT(all.size(), 5u);
  for (const auto& service : ours) EXPECT_NE(std::find(all.begin(), all.end(), service->Name()), all.end());

  for (const DWORD firstBytes : {DWORD{1}, DWORD{sizeof(ENUM_SERVICE_STATUSW)}, DWORD{300}, DWORD{2000}}) {
    SCOPED_TRACE(firstBytes);
    std::vector<std::string> names = {"kept"}, displayNames = {"kept"};
    ASSERT_TRUE(
        EnumServices(manager.get(), kWin32ServiceTypes, kAllServiceStates, names, displayNames, firstBytes));
    names.erase(names.begin());
    displayNames.erase(displayNames.begin());
    EXPECT_EQ(names, all);
    EXPECT_EQ(displayNames, allDisplay);
  }
  // The collection walks them all through its one manager.
  ServiceCollection().Collect();
  std::vector<std::string> collected;
  for (int i = 0; i < ServiceCollection().Count(); ++i) collected.push_back(ServiceCollection().Items(i).Name);
  for (const auto& service : ours) {
    EXPECT_NE(std::find(collected.begin(), collected.end(), service->Name()), collected.end());
  }
}

TEST(Services, CollectionListsServicesWithAnImagePathInManagerOrder) {
  TTestService ours("Collect", TTestService::Program("run"));
  ASSERT_TRUE(ours.Created());
  std::vector<std::string> names, displayNames;
  ASSERT_TRUE(EnumServices("", kWin32ServiceTypes, kAllServiceStates, names, displayNames));

  ServiceCollection().Collect();
  std::vector<std::string> collected;
  for (int i = 0; i < ServiceCollection().Count(); ++i) {
    const TUnitInfo& item = ServiceCollection().Items(i);
    collected.push_back(item.Name);
    EXPECT_EQ(item.Kind, ukService);
    EXPECT_FALSE(item.FileName.empty()) << item.Name;
    EXPECT_TRUE(item.CLSID.empty() && item.Company.empty() && item.Description.empty() && item.RegKey.empty());
    if (item.Name == ours.Name()) {
      EXPECT_EQ(item.FileName, TTestService::Program("run"));
    }
  }
  // Wine's own services all have image paths: the collection is the enumeration.
  EXPECT_EQ(collected, names);
}

// Wine's manager refuses a service without an image path (CreateService and
// ChangeServiceConfig fail with ERROR_INVALID_PARAMETER) and never denies a
// query of a configuration, so the manager's answers come from a stand-in here.
TEST(Services, CollectionSkipsServicesWithoutAnImagePathAndListsTheUnreadable) {
  const TServiceSource source = {
      [](std::vector<std::string>& names) {
        names = {"First", "NoPath", "Unreadable", "Last"};
        return true;
      },
      [](const std::string& name) {
        if (name == "First") return TServiceImagePath{"C:\\svc\\first.exe -k", ""};
        if (name == "Last") return TServiceImagePath{"\"%ProgramFiles%\\last.exe\"", ""};
        if (name == "Unreadable") {
          return TServiceImagePath{"", "Failed to read the service's configuration: Access denied."};
        }
        return TServiceImagePath{};  // no path
      }};
  ServiceCollection().CollectFrom(source);
  ASSERT_EQ(ServiceCollection().Count(), 3);
  EXPECT_EQ(ServiceCollection().Items(0).Name, "First");
  EXPECT_EQ(ServiceCollection().Items(0).FileName, "C:\\svc\\first.exe -k");
  EXPECT_TRUE(ServiceCollection().Items(0).ReadError.empty());
  // A service that denies the query is listed by its name, marked, and noted.
  const TUnitInfo& unreadable = ServiceCollection().Items(1);
  EXPECT_EQ(unreadable.Name, "Unreadable");
  EXPECT_EQ(unreadable.Kind, ukService);
  EXPECT_TRUE(unreadable.FileName.empty());
  EXPECT_EQ(unreadable.ReadError,
            "Failed to read the service's configuration: Access denied. in Service 'Unreadable'");
  ASSERT_EQ(ServiceCollection().Skipped().size(), 1u);
  EXPECT_EQ(SkippedPlaceText(ServiceCollection().Skipped()[0]),
            "Service 'Unreadable': Failed to read the service's configuration: Access denied.");
  EXPECT_EQ(ServiceCollection().Items(2).Name, "Last");
  EXPECT_EQ(ServiceCollection().Items(2).FileName, "\"%ProgramFiles%\\last.exe\"");  // unchanged
}

// Services that cannot be listed at all (the manager refuses to be asked,
// which Wine never does: a stand-in source) are noted, not taken for none.
TEST(Services, AManagerThatCannotBeAskedIsNoted) {
  for (const bool listed : {true, false}) {
    const TServiceSource source = {[listed](std::vector<std::string>& names) {
                                     if (listed) names = {"Only"};
                                     return listed;
                                   },
                                   [](const std::string&) { return TServiceImagePath{"C:\\svc\\only.exe", ""}; }};
    ServiceCollection().CollectFrom(source);
    EXPECT_EQ(ServiceCollection().Count(), listed ? 1 : 0);
    ASSERT_EQ(ServiceCollection().Skipped().size(), listed ? 0u : 1u);
    if (!listed) {
      EXPECT_EQ(SkippedPlaceText(ServiceCollection().Skipped()[0]),
                "Service control manager: Failed to list the services");
    }
  }
}

TEST(Services, StopServiceStopsOursAndRefusesTheMissing) {
  TTestService running("Stop", TTestService::Program("run"));
  ASSERT_TRUE(running.Created());
  ASSERT_TRUE(running.Start());
  EXPECT_TRUE(StopService("", running.Name()));
  EXPECT_EQ(CurrentState(running.get()), static_cast<DWORD>(SERVICE_STOPPED));
  // Stopped already: the manager refuses the control but reports the state.
  EXPECT_TRUE(StopService("", running.Name()));

  bool result = true;
  const ULONGLONG took = MillisecondsOf([&] { result = StopService("", UniqueName("Missing")); });
  EXPECT_FALSE(result);
  EXPECT_LT(took, 500u);  // no waiting for a service that is not there
}

TEST(Services, AStuckServiceMakesStopServiceGiveUpAtTheBound) {
  TTestService stuck("Stuck", TTestService::Program("stuck"));
  ASSERT_TRUE(stuck.Created());
  ASSERT_TRUE(stuck.Start());
  // A short bound instead of the real half minute; the fixture stays pending longer.
  constexpr DWORD kBoundMs = 800;
  bool result = true;
  const ULONGLONG took = MillisecondsOf([&] { result = StopService("", stuck.Name(), kBoundMs); });
  EXPECT_FALSE(result);
  EXPECT_GE(took, kBoundMs - 20);  // the tick count's granularity
  EXPECT_LT(took, kBoundMs + 2000);  // one status query past the bound, on a busy machine
  EXPECT_EQ(CurrentState(stuck.get()), static_cast<DWORD>(SERVICE_STOP_PENDING));
}

TEST(Services, TheDeletionScriptIsThreeCrLfLines) {
  const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n"
                           "[-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\";
  struct TCase {
    std::string name;    // UTF-8
    std::string script;  // the file's bytes
  };
  // A name the ANSI code page (1252 under Wine) holds is written in it; any
  // other makes the whole script UTF-16 with its byte-order mark, never '?'.
  std::string wide = "\xFF\xFE";
  for (const char c : text + "\xD0\x98\xD0\xB2]\r\n") {
    if (static_cast<unsigned char>(c) < 0x80) wide += std::string(1, c) + '\0';
  }
  wide.insert(wide.size() - 6, "\x18\x04\x32\x04");  // И в, before "]\r\n"
  const TCase cases[] = {
      {"Abc", text + "Abc]\r\n"},
      {"Caf\xC3\xA9", text + "Caf\xE9]\r\n"},
      {"\xD0\x98\xD0\xB2", wide},
  };
  for (const TCase& c : cases) EXPECT_EQ(ServiceKeyDeletionScript(c.name), c.script) << c.name;
}

// The registry editor really imports the script, from a temporary folder whose
// path has a blank and letters outside the ANSI code page in it (unquoted, such
// a path reaches it as two arguments; through the ANSI calls, as question marks).
TEST(Services, DeleteServiceKeyRemovesTheKeyWithItsSubkeys) {
  const std::string tags[] = {"Key", "Cl\xC3\xA9", "\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87", "\xE9\x8D\xB5\xF0\x9F\x98\x80"};
  const std::string blankTemp =
      GetTempDir() + "nb blank \xD0\x98\xE4\xB8\xAD " + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(blankTemp).c_str(), nullptr));
  wchar_t oldTmp[MAX_PATH] = L"", oldTemp[MAX_PATH] = L"";
  GetEnvironmentVariableW(L"TMP", oldTmp, MAX_PATH);
  GetEnvironmentVariableW(L"TEMP", oldTemp, MAX_PATH);
  SetEnvironmentVariableW(L"TMP", Utf8ToWide(blankTemp).c_str());
  SetEnvironmentVariableW(L"TEMP", Utf8ToWide(blankTemp).c_str());
  // A key whose name the ANSI form of a non-ANSI name would give: it must stay.
  const std::string decoy = "SYSTEM\\CurrentControlSet\\Services\\" + UniqueName("????");
  TKeyWriter(HKEY_LOCAL_MACHINE, decoy);

  for (const std::string& tag : tags) {
    const std::string name = UniqueName(tag);
    SCOPED_TRACE(name);
    const std::string keyPath = "SYSTEM\\CurrentControlSet\\Services\\" + name;
    TKeyWriter(HKEY_LOCAL_MACHINE, keyPath + "\\Parameters").String("Answer", "42");
    ASSERT_TRUE(OpenRegKey(kRegLocalMachine, keyPath).valid());

    DeleteServiceKey(name);

    EXPECT_FALSE(OpenRegKey(kRegLocalMachine, keyPath).valid());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, Utf8ToWide(keyPath).c_str());
  }
  SetEnvironmentVariableW(L"TMP", oldTmp[0] ? oldTmp : nullptr);
  SetEnvironmentVariableW(L"TEMP", oldTemp[0] ? oldTemp : nullptr);
  EXPECT_TRUE(OpenRegKey(kRegLocalMachine, decoy).valid());
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, Utf8ToWide(decoy).c_str());
  const std::vector<std::string> scripts = ListMatchingFiles(blankTemp + "\\", "*.~nb");
  const std::vector<std::string> placeholders = ListMatchingFiles(blankTemp + "\\", "~*.tmp");
  EXPECT_TRUE(scripts.empty());  // each script is deleted after the import
  EXPECT_EQ(placeholders.size(), std::size(tags));  // each drawn name's placeholder stays
  for (const std::string& file : placeholders) DeleteFileNamed(file);
  RemoveDirectoryW(Utf8ToWide(blankTemp).c_str());
}
