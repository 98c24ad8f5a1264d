#include "update/win32/uHeadlessUpdate.h"

#include "http/win32/uDownloadToStrings.h"
#include "http/win32/uHttpCli.h"
#include "scan/uScanState.h"
#include "settings/uSettings.h"
#include "update/win32/uAppInfo.h"
#include "update/uUpdateMerge.h"
#include "update/win32/uUpdateHostSupport.h"
#include "util/uUtils.h"

namespace {

class TConsoleHost final : public IUpdateHost {
public:
  TConsoleHost(std::string updatesDir, std::FILE* out) : updatesDir_(std::move(updatesDir)), out_(out) {}
  TUpdateRun* run = nullptr;
  bool ok = false;

  void ClearLog() override {}
  void Log(const std::string& fragment) override {
    std::fprintf(out_, "%s\n", UpdateLogPlainText(fragment).c_str());
    std::fflush(out_);
  }
  THttpResult CheckVersion(const std::string& url) override {
    acceptLanguage_ = "****";  // from the version check on, as the window's client does
    return THttpCli::Execute(url, acceptLanguage_);
  }
  THttpResult DownloadList(const std::string& url) override {
    return DownloadToString(url, kMaxUpdateListBytes, acceptLanguage_);
  }
  void StartDownload(const std::string& url) override { run->FileDone(THttpCli::Execute(url, acceptLanguage_)); }
  bool SaveUpdateFile(const std::string& name, const std::string& bytes) override {
    return SaveUpdateFileIn(updatesDir_, name, bytes);
  }
  void DiscardUpdateFile(const std::string& name) override { DeleteFileNamed(updatesDir_ + name); }
  bool ConfirmDownload(const std::string&) override { return false; }  // nobody to ask
  void OpenAddress(const std::string&) override {}
  void CheckSucceeded() override { StoreLastCheckNow(); }
  void SetProgress(int, int) override {}
  bool ScanInProgress() override { return ::ScanInProgress(); }
  TMergeOutcome MergeUpdates() override { return MergeUpdateFiles(updatesDir_); }
  // No scan runs in this process; should one, its end is not awaited: the files
  // wait in the folder for the next run.
  void MergeAfterScan() override {}
  std::string NowText() override { return NowDateTimeText(); }
  void Finished(bool completed) override { ok = completed; }

private:
  std::string updatesDir_;
  std::FILE* out_;
  std::string acceptLanguage_;
};

}  // namespace

bool RunHeadlessUpdate(const std::string& server, const std::string& updatesDir, std::FILE* out) {
  // The stored settings, as the window reads them at start-up: every request
  // goes through the proxy they name, as the window's update does.
  Settings().Load();
  TConsoleHost host(updatesDir, out);
  TUpdateRun run(host);
  host.run = &run;
  run.Start(NormalizeServerAddress(server), AppInfo().VersionNumber, CurrentDatabaseDates());
  return host.ok;
}
