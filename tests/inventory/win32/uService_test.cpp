// Service control and the service collector against Wine's service control
// manager, with a service program of our own (fixtures/nbtestsvc.c).
#include "inventory/win32/uService.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "inventory/win32/uServiceCollector.h"
#include "support/uTestPaths.h"
#include "util/uText.h"
#include "util/uUtils.h"
#include "util/win32/uHandles.h"
#include "util/win32/uRegistry.h"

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
  EXPECT_FALSE(GetServiceConfig("", UniqueName("Missing")).has_value());
  const std::optional<TServiceConfig> config = GetServiceConfig("", ours.Name());
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->Config().dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
  EXPECT_GT(config->Size(), sizeof(QUERY_SERVICE_CONFIGA));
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
// ChangeServiceConfig fail with ERROR_INVALID_PARAMETER), so the manager's
// answers come from a stand-in here.
TEST(Services, CollectionSkipsServicesWithoutAnImagePath) {
  const TServiceSource source = {
      [](std::vector<std::string>& names) {
        names = {"First", "NoPath", "Unreadable", "Last"};
        return true;
      },
      [](const std::string& name) {
        if (name == "First") return std::string("C:\\svc\\first.exe -k");
        if (name == "Last") return std::string("\"%ProgramFiles%\\last.exe\"");
        return std::string();  // no path, or a configuration that could not be read
      }};
  ServiceCollection().CollectFrom(source);
  ASSERT_EQ(ServiceCollection().Count(), 2);
  EXPECT_EQ(ServiceCollection().Items(0).Name, "First");
  EXPECT_EQ(ServiceCollection().Items(0).FileName, "C:\\svc\\first.exe -k");
  EXPECT_EQ(ServiceCollection().Items(1).Name, "Last");
  EXPECT_EQ(ServiceCollection().Items(1).FileName, "\"%ProgramFiles%\\last.exe\"");  // unchanged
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
  EXPECT_EQ(ServiceKeyDeletionScript("Abc"),
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Abc]\r\n");
}

// The registry editor really imports the script, from a temporary folder whose
// path has a blank in it (unquoted, such a path reaches it as two arguments).
TEST(Services, DeleteServiceKeyRemovesTheKeyWithItsSubkeys) {
  const std::string name = UniqueName("Key");
  const std::string keyPath = "SYSTEM\\CurrentControlSet\\Services\\" + name;
  {
    TRegKey parameters;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (keyPath + "\\Parameters").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, parameters.put(), nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(parameters.get(), "Answer", 0, REG_SZ, reinterpret_cast<const BYTE*>("42"), 3);
  }
  char systemTemp[MAX_PATH];
  ASSERT_NE(GetTempPathA(MAX_PATH, systemTemp), 0u);
  const std::string blankTemp = std::string(systemTemp) + "nb blank " + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryA(blankTemp.c_str(), nullptr));
  char oldTmp[MAX_PATH] = "", oldTemp[MAX_PATH] = "";
  GetEnvironmentVariableA("TMP", oldTmp, MAX_PATH);
  GetEnvironmentVariableA("TEMP", oldTemp, MAX_PATH);
  SetEnvironmentVariableA("TMP", blankTemp.c_str());
  SetEnvironmentVariableA("TEMP", blankTemp.c_str());

  DeleteServiceKey(name);

  SetEnvironmentVariableA("TMP", oldTmp[0] ? oldTmp : nullptr);
  SetEnvironmentVariableA("TEMP", oldTemp[0] ? oldTemp : nullptr);
  EXPECT_FALSE(OpenRegKey(kRegLocalMachine, keyPath).valid());
  const std::vector<std::string> scripts = ListMatchingFiles(blankTemp + "\\", "*.~nb");
  const std::vector<std::string> placeholders = ListMatchingFiles(blankTemp + "\\", "~*.tmp");
  EXPECT_TRUE(scripts.empty());         // the script is deleted after the import
  EXPECT_EQ(placeholders.size(), 1u);   // the drawn name's placeholder stays
  for (const std::string& file : placeholders) DeleteFileA(file.c_str());
  RemoveDirectoryA(blankTemp.c_str());
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, keyPath.c_str());
}
