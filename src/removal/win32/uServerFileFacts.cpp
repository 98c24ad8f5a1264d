#include "removal/win32/uServerFileFacts.h"

#include <windows.h>

#include "inventory/win32/uActiveXCollector.h"
#include "inventory/win32/uBHOCollector.h"
#include "inventory/win32/uServiceCollector.h"
#include "inventory/win32/uStartupCollector.h"
#include "util/uText.h"
#include "util/uUtils.h"
#include "util/uViewPath.h"
#include "util/win32/uSystemDirs.h"
#include "util/win32/uWideText.h"

namespace {

// The collections here need the registrations only: no file is opened.
class TNoFileFacts final : public IFileFacts {
public:
  bool FileExists(const std::string&) override { return false; }
  bool ReadVersionStrings(const std::string&, TFileVersionStrings&) override { return false; }
  const TPathSystem& PathSystem() override { return ThisPathSystem(); }
};

// SfcIsFileProtected lives in sfc.dll, which a system may lack: then nothing
// is taken for protected by it, and only the users decide.
bool ProtectedByWindows(const std::string& file) {
  using TSfcIsFileProtected = BOOL(WINAPI*)(HANDLE, LPCWSTR);
  static const TSfcIsFileProtected call = [] {
    HMODULE sfc = LoadLibraryW(L"sfc.dll");  // kept for the process's life
    return sfc ? reinterpret_cast<TSfcIsFileProtected>(reinterpret_cast<void*>(GetProcAddress(sfc, "SfcIsFileProtected")))
               : nullptr;
  }();
  return call && call(nullptr, Utf8ToWide(file).c_str());
}

bool SameFile(const std::string& a, const std::string& b) { return !a.empty() && EqualsIgnoringAsciiCase(a, b); }

// A command line (a startup value, a service's image path) that names the
// file, by the path this process opens it by or as the item registered it.
bool CommandNames(const std::string& command, const std::string& file, const std::string& registered) {
  const std::string text = LowerCaseAscii(command);
  return (!file.empty() && text.find(LowerCaseAscii(file)) != std::string::npos) ||
         (!registered.empty() && text.find(LowerCaseAscii(registered)) != std::string::npos);
}

void AddClassUsers(TCollector& collector, const std::string& file, std::vector<TUnitInfo>& users) {
  const TPathSystem& here = ThisPathSystem();
  for (std::int32_t i = 0; i < collector.Count(); ++i) {
    const TUnitInfo& user = collector.Items(i);
    if (!user.FileName.empty() && SameFile(FileInView(user.FileName, user.View, here), file)) users.push_back(user);
  }
}

void AddCommandUsers(TCollector& collector, const std::string& file, const std::string& registered,
                     std::vector<TUnitInfo>& users) {
  for (std::int32_t i = 0; i < collector.Count(); ++i) {
    const TUnitInfo& user = collector.Items(i);
    if (CommandNames(user.FileName, file, registered)) users.push_back(user);
  }
}

}  // namespace

TServerFileFacts SystemServerFileFacts(const TUnitInfo& item, const std::string& file) {
  TServerFileFacts facts;
  facts.Protected = ProtectedByWindows(file);
  TNoFileFacts none;
  TActiveXCollector classes;
  classes.ShareFileFacts(&none);
  classes.Collect();
  AddClassUsers(classes, file, facts.Users);
  TBHOCollection helpers;
  helpers.ShareFileFacts(&none);
  helpers.Collect();
  AddClassUsers(helpers, file, facts.Users);
  TStartupCollection startup;
  startup.Collect();
  AddCommandUsers(startup, file, item.FileName, facts.Users);
  TServiceCollection services;
  services.Collect();
  AddCommandUsers(services, file, item.FileName, facts.Users);
  return facts;
}
