// The main window's update page: its controls, the log, the database lines and
// the host through which the update run (update/uUpdateRun) talks to the
// network, the disk and the user from this window.
#include <windows.h>
#include <oleauto.h>

#include <algorithm>

#include "app/win32/dmMain.h"
#include "app/win32/frmMain.h"
#include "db/uActiveXDB.h"
#include "db/uBHODB.h"
#include "db/uIEButtonDB.h"
#include "db/uServiceDB.h"
#include "db/uStartupDB.h"
#include "http/win32/uDownloadToStrings.h"
#include "scan/uScanState.h"
#include "settings/uSettings.h"
#include "update/uUpdateMerge.h"
#include "update/uUpdateRules.h"
#include "update/win32/uAppInfo.h"
#include "update/win32/uUpdateHostSupport.h"
#include "update/win32/uUpdateServerAddress.h"
#include "widgets/win32/uHtmlView.h"
#include "util/win32/uLocalDate.h"
#include "widgets/win32/uTheme.h"

namespace {

constexpr char kInternetNote[] =
    "You have to connect to the Internet before installing updates. This is needed to download updates files "
    "from Ambervale update center.";
constexpr char kNotUpdatedYet[] = "You have not updated yet.";
constexpr int kRowHeight = 18;
constexpr int kCaptionWidth = 130;
// Wide enough for "Check Updates Now!" in the theme's bold button font.
constexpr int kUpdateButtonWidth = 160;

std::string ShortDateOf(double dateTime) {
  SYSTEMTIME time{};
  if (!VariantTimeToSystemTime(dateTime, &time)) return {};
  return ShortDateText(time);
}

THttpResult ResultOf(const THttpCli& client) {
  THttpResult result;
  result.errorCode = client.ErrorCode();
  result.statusCode = client.StatusCode();
  result.reasonPhrase = client.ReasonPhrase();
  result.body = client.RcvdData();
  return result;
}

// The hourglass while it lives.
class TWaitCursor {
public:
  TWaitCursor() : previous_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~TWaitCursor() { SetCursor(previous_); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
  HCURSOR previous_;
};

}  // namespace

class TFormMain::TWindowUpdateHost final : public IUpdateHost {
public:
  explicit TWindowUpdateHost(TFormMain& form) : form_(form) {}

  void ClearLog() override { form_.UpdateLog->clear(); }
  void Log(const std::string& fragment) override { form_.AddUpdateLog(fragment); }
  THttpResult CheckVersion(const std::string& url) override {
    THttpCli& client = DataModuleMain->HttpCli();
    client.OnRequestDone = nullptr;
    client.URL = url;
    client.AcceptLanguage = "****";  // and so for every later request of this client
    client.Get();
    THttpResult result = ResultOf(client);
    client.ClearRcvdData();
    return result;
  }
  THttpResult DownloadList(const std::string& url) override {
    const TWaitCursor wait;
    // The client the downloads use, so the list takes the same proxy, the same
    // redirection cap and receive time-out, and the server's own reason phrase;
    // only the body cap and the deadline are the list's own.
    THttpCli& client = DataModuleMain->HttpCli();
    const THttpLimits fileLimits = client.Limits;
    const THttpLimits listLimits = ListLimits(kMaxUpdateListBytes);
    client.Limits.maxBodyBytes = listLimits.maxBodyBytes;
    client.Limits.deadline = std::min(fileLimits.deadline, listLimits.deadline);
    client.OnRequestDone = nullptr;
    client.URL = url;
    client.Get();
    client.Limits = fileLimits;
    THttpResult result = ResultOf(client);
    client.ClearRcvdData();
    if (result.ok()) *form_.UpdateFiles = ParseUpdateList(result.body).files;
    return result;
  }
  void StartDownload(const std::string& url) override { form_.DownloadUpdateFile(url); }
  bool SaveUpdateFile(const std::string& name, const std::string& bytes) override {
    return SaveUpdateFileIn(form_.AppDir + "updates\\", name, bytes);
  }
  bool ConfirmDownload(const std::string& question) override {
    return form_.Confirm && form_.Confirm(question) == IDYES;
  }
  void OpenAddress(const std::string& url) override {
    if (form_.OpenUrl) form_.OpenUrl(url);
  }
  void CheckSucceeded() override {
    form_.labLastCheck->SetText(ShortDateOf(NowDateTime()));
    StoreLastCheckNow();
  }
  void SetProgress(int maximum, int position) override {
    form_.pbUpdates->SetRange(0, maximum);
    form_.pbUpdates->SetPosition(position);
    form_.UpdateIndex = position;
  }
  bool ScanInProgress() override { return ::ScanInProgress(); }
  TMergeOutcome MergeUpdates() override { return form_.MergeUpdates(); }
  void MergeAfterScan() override { form_.tMergeAfterScan.SetEnabled(true); }
  std::string NowText() override { return NowDateTimeText(); }
  void Finished(bool) override {
    form_.UpdateFiles->clear();
    form_.actUpdate.SetEnabled(true);
  }

private:
  TFormMain& form_;
};

void TFormMain::CreateUpdatePage(int bodyTop, int bodyHeight) {
  const int left = kPageBorder;
  const int width = kMainClientWidth - 2 * kPageBorder;
  labUpdateNote = std::make_unique<TLabel>(tabUpdate, kInternetNote);
  labUpdateNote->SetAlignment(DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  labUpdateNote->SetBounds(left, bodyTop + 6, width, 28);

  const int databaseRows = 6;  // the heading and five lines
  const int infoTop = bodyTop + bodyHeight - kPageBorder - databaseRows * kRowHeight;
  const int progressTop = infoTop - kPageBorder - kRowHeight - kProgressBarHeight - kPageBorder;
  WB = std::make_unique<THtmlView>(tabUpdate);
  WB->SetBounds(left, bodyTop + 40, width, progressTop - kPageBorder - (bodyTop + 40));

  pbUpdates = std::make_unique<TProgressBar>(tabUpdate);
  const int barWidth = width - kUpdateButtonWidth - kPageBorder;
  pbUpdates->SetBounds(left, progressTop, barWidth, kProgressBarHeight);
  pbUpdates->SetRange(0, 0);
  btnUpdate = std::make_unique<TButton>(tabUpdate, actUpdate.Caption());
  btnUpdate->SetBounds(left + barWidth + kPageBorder, progressTop, kUpdateButtonWidth, kProgressBarHeight);
  btnUpdate->SetAction(actUpdate);

  const int lastCheckTop = progressTop + kProgressBarHeight + kPageBorder;
  labLastCheckCaption = std::make_unique<TLabel>(tabUpdate, "Last checking:");
  labLastCheckCaption->SetBounds(left, lastCheckTop, kCaptionWidth, kRowHeight);
  labLastCheck = std::make_unique<TLabel>(tabUpdate, kNotUpdatedYet);
  labLastCheck->SetBounds(left + kCaptionWidth, lastCheckTop, width - kCaptionWidth, kRowHeight);

  labDatabaseHeading = std::make_unique<TLabel>(tabUpdate, "Current database information");
  labDatabaseHeading->SetBounds(left, infoTop, width, kRowHeight);
  struct TLine {
    const char* caption;
    std::unique_ptr<TLabel>* label;
  };
  const TLine lines[] = {{"Startup module:", &labStartupInfo},
                         {"BHO module:", &labBHOInfo},
                         {"ActiveX module:", &labActiveXInfo},
                         {"IE plugin module:", &labIEInfo},
                         {"Service module:", &labServiceInfo}};
  int top = infoTop + kRowHeight;
  for (const TLine& line : lines) {
    databaseCaptions_.push_back(std::make_unique<TLabel>(tabUpdate, line.caption));
    databaseCaptions_.back()->SetBounds(left + kPageBorder, top, kCaptionWidth, kRowHeight);
    *line.label = std::make_unique<TLabel>(tabUpdate);
    (*line.label)->SetBounds(left + kPageBorder + kCaptionWidth, top, width - kCaptionWidth - kPageBorder,
                             kRowHeight);
    top += kRowHeight;
  }

  updateHost_ = std::make_shared<TWindowUpdateHost>(*this);
  updateRun_ = std::make_unique<TUpdateRun>(*updateHost_);
  actUpdate.OnExecute = [this](TAction&) { actUpdateExecute(); };
  tMergeAfterScan.OnTimer = [this] { tMergeAfterScanTimer(); };
}

bool TFormMain::UpdateRunning() const { return updateRun_ && updateRun_->Running(); }

void TFormMain::actUpdateExecute() {
  if (UpdateRunning()) return;
  // Disabled before the version check: its request keeps the window's messages
  // flowing, and a second press must not start a second run meanwhile.
  actUpdate.SetEnabled(false);
  const std::string server = UpdateServer.empty() ? UpdateServerAddress() : UpdateServer;
  updateRun_->Start(NormalizeServerAddress(server), AppInfo().VersionNumber, CurrentDatabaseDates());
}

void TFormMain::DownloadUpdateFile(const std::string& url) {
  THttpCli& client = DataModuleMain->HttpCli();
  client.ClearRcvdData();
  client.URL = url;
  client.OnRequestDone = [this](THttpCli& sender, THttpRequestKind kind, std::uint32_t errorCode) {
    HttpCliRequestDone(sender, kind, errorCode);
  };
  if (!client.GetASync()) {
    THttpResult busy;
    busy.errorCode = kHttpErrorBusy;
    busy.reasonPhrase = "A request is still running";
    updateRun_->FileDone(busy);
  }
}

void TFormMain::HttpCliRequestDone(THttpCli& sender, THttpRequestKind, std::uint32_t) {
  const THttpResult result = ResultOf(sender);
  sender.ClearRcvdData();
  updateRun_->FileDone(result);
}

TMergeOutcome TFormMain::MergeUpdates() {
  const TWaitCursor wait;
  TMergeOutcome merged = MergeUpdateFiles(AppDir + "updates\\");
  ShowDatabaseInfo();
  return merged;
}

void TFormMain::tMergeAfterScanTimer() {
  if (ScanInProgress()) return;
  tMergeAfterScan.SetEnabled(false);
  for (const std::string& line : LogMergeOutcome(MergeUpdates())) AddUpdateLog(line);
}

void TFormMain::CancelUpdate() {
  if (!DataModuleMain) return;
  THttpCli& client = DataModuleMain->HttpCli();
  // A download's end would have come as an event, which a cancelled request
  // no longer raises: the run is told here. A synchronous request (the
  // version check, the list) returns the cancellation to the run itself.
  const bool download = client.Busy() && client.OnRequestDone;
  if (!client.Cancel() || !download) return;
  client.OnRequestDone = nullptr;
  THttpResult cancelled;
  cancelled.errorCode = kHttpErrorCancelled;
  cancelled.reasonPhrase = "The request was cancelled";
  if (updateRun_) updateRun_->FileDone(cancelled);
}

void TFormMain::AddUpdateLog(const std::string& html) {
  UpdateLog->push_back(html);
  LoadHtmlIntoBrowser(*WB, UpdateLogPage(*UpdateLog));
}

void TFormMain::ShowDatabaseInfo() {
  labBHOInfo->SetText(BHODB.InfoText());
  labActiveXInfo->SetText(ActiveXDB.InfoText());
  labIEInfo->SetText(IEButtonDB.InfoText());
  labServiceInfo->SetText(ServiceDB.InfoText());
  labStartupInfo->SetText(StartupDB.InfoText());
}

void TFormMain::ShowLastCheck() {
  const double last = Settings().LastCheck;
  labLastCheck->SetText(last != 0 ? ShortDateOf(last) : kNotUpdatedYet);
}
