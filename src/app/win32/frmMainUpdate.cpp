/*
 * Builds the signature update page and the host through which the update run reaches the network,
 * the update folder and the user. The page owns a THost and a TUpdateRun built over it;
 * actUpdateExecute disables the button and starts the run, which then calls back through the host.
 * The version check and the list are synchronous requests on the data module's shared HTTP client,
 * while each file is an asynchronous download whose end (or immediate refusal, or cancellation) is
 * handed to the run through FileDone. The run's Finished re-enables the button. A merge put off by
 * a running scan is left to a timer that polls until no scan runs, then merges and logs the
 * outcome.
 */
#include "app/win32/frmMainUpdate.h"

#include <windows.h>
#include <oleauto.h>

#include <algorithm>

#include "app/win32/dmMain.h"
#include "app/win32/uPageLayout.h"
#include "http/win32/uDownloadToStrings.h"
#include "scan/uScanState.h"
#include "settings/uSettings.h"
#include "update/uUpdateMerge.h"
#include "update/uUpdateRules.h"
#include "update/win32/uAppInfo.h"
#include "update/win32/uUpdateHostSupport.h"
#include "update/win32/uUpdateServerAddress.h"
#include "widgets/win32/uHtmlView.h"
#include "util/uUtils.h"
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

// An automation date turned into the short date text; empty when the conversion fails.
std::string ShortDateOf(double dateTime) {
  SYSTEMTIME time{};
  if (!VariantTimeToSystemTime(dateTime, &time)) return {};
  return ShortDateText(time);
}

// Copies the client's outcome, body included, so callers can clear the client's received data
// afterwards without losing it.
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
  // Keeps the cursor that was showing and puts it back on destruction, so nested waits restore in
  // reverse order.
  TWaitCursor() : previous_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~TWaitCursor() { SetCursor(previous_); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
  HCURSOR previous_;
};

}  // namespace

class TUpdatePage::THost final : public IUpdateHost {
public:
  explicit THost(TUpdatePage& page) : page_(page) {}

  void ClearLog() override { page_.UpdateLog.clear(); }
  void Log(const std::string& fragment) override { page_.AddUpdateLog(fragment); }
  THttpResult CheckVersion(const std::string& url) override {
    THttpCli& client = DataModuleMain->HttpCli();
    // No completion handler, so this synchronous request cannot reach HttpCliRequestDone and be
    // taken for a file download.
    client.OnRequestDone = nullptr;
    client.URL = url;
    client.AcceptLanguage = "****";  // and so for every later request of this client
    client.Get();
    THttpResult result = ResultOf(client);
    // Emptied after the copy so the next request starts with no leftover body.
    client.ClearRcvdData();
    return result;
  }
  THttpResult DownloadList(const std::string& url) override {
    const TWaitCursor wait;
    // The client the downloads use, so the list takes the same proxy, the same
    // redirection cap and receive time-out, and the server's own reason phrase;
    // only the body cap and the deadline are the list's own.
    THttpCli& client = DataModuleMain->HttpCli();
    // The client's own limits are saved and put back after the request, so later file downloads
    // keep their caps; the deadline is the stricter of the two, e.g. 120 against 30 gives the list
    // 30.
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
    return result;
  }
  void StartDownload(const std::string& url) override { page_.DownloadUpdateFile(url); }
  bool SaveUpdateFile(const std::string& name, const std::string& bytes) override {
    // Without an UpdatesFolder collaborator the file counts as not saved.
    return page_.UpdatesFolder && SaveUpdateFileIn(page_.UpdatesFolder(), name, bytes);
  }
  void DiscardUpdateFile(const std::string& name) override {
    // The path is the folder text followed directly by the name, so the folder text has to end
    // with its separator.
    if (page_.UpdatesFolder) DeleteFileNamed(page_.UpdatesFolder() + name);
  }
  bool ConfirmDownload(const std::string& question) override {
    // With no confirmation collaborator the download counts as refused; only IDYES agrees.
    return page_.Confirm && page_.Confirm(question) == IDYES;
  }
  void OpenAddress(const std::string& url) override {
    if (page_.OpenUrl) page_.OpenUrl(url);
  }
  void CheckSucceeded() override {
    // Shows today at once and stores it, so ShowLastCheck finds the same date later.
    page_.labLastCheck->SetText(ShortDateOf(NowDateTime()));
    StoreLastCheckNow();
  }
  void SetProgress(int maximum, int position) override {
    page_.pbUpdates->SetRange(0, maximum);
    page_.pbUpdates->SetPosition(position);
  }
  bool ScanInProgress() override { return ::ScanInProgress(); }
  TMergeOutcome MergeUpdates() override { return page_.MergeUpdates(); }
  // Only arms the poll; the merge itself runs in tMergeAfterScanTimer once no scan is running.
  void MergeAfterScan() override { page_.tMergeAfterScan.SetEnabled(true); }
  std::string NowText() override { return NowDateTimeText(); }
  // Re-enabled whatever the run's outcome, undoing the disable in actUpdateExecute.
  void Finished(bool) override { page_.actUpdate.SetEnabled(true); }

private:
  TUpdatePage& page_;
};

// Laid out from both ends: the note and the log at the top, then from the bottom up the database
// lines, the last-check row and the progress strip; the log view takes whatever height is left
// between them.
TUpdatePage::TUpdatePage(TControl& page, int top, int height) {
  const int left = kPageBorder;
  const int width = page.Width() - 2 * kPageBorder;
  labUpdateNote = std::make_unique<TLabel>(&page, kInternetNote);
  labUpdateNote->SetAlignment(DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  labUpdateNote->SetBounds(left, top + 6, width, 28);

  const std::vector<const TDatabaseRow*> databases = DatabasesInUpdateOrder();
  const int databaseRows = static_cast<int>(databases.size()) + 1;  // the heading and a line each
  // With four databases, databaseRows is 5 and the information block takes the 90 pixels above the
  // bottom border.
  const int infoTop = top + height - kPageBorder - databaseRows * kRowHeight;
  // Leaves room below the bar for a border, the last-check row and another border above the
  // database block.
  const int progressTop = infoTop - kPageBorder - kRowHeight - kProgressBarHeight - kPageBorder;
  WB = std::make_unique<THtmlView>(&page);
  WB->SetBounds(left, top + 40, width, progressTop - kPageBorder - (top + 40));

  pbUpdates = std::make_unique<TProgressBar>(&page);
  // The bar gives up the button's width and a border, and the button sits just right of it.
  const int barWidth = width - kUpdateButtonWidth - kPageBorder;
  pbUpdates->SetBounds(left, progressTop, barWidth, kProgressBarHeight);
  // An empty range shows no progress until the run's first SetProgress.
  pbUpdates->SetRange(0, 0);
  btnUpdate = std::make_unique<TButton>(&page, actUpdate.Caption());
  btnUpdate->SetBounds(left + barWidth + kPageBorder, progressTop, kUpdateButtonWidth, kProgressBarHeight);
  btnUpdate->SetAction(actUpdate);

  const int lastCheckTop = progressTop + kProgressBarHeight + kPageBorder;
  labLastCheckCaption = std::make_unique<TLabel>(&page, "Last checking:");
  labLastCheckCaption->SetBounds(left, lastCheckTop, kCaptionWidth, kRowHeight);
  labLastCheck = std::make_unique<TLabel>(&page, kNotUpdatedYet);
  labLastCheck->SetBounds(left + kCaptionWidth, lastCheckTop, width - kCaptionWidth, kRowHeight);

  labDatabaseHeading = std::make_unique<TLabel>(&page, "Current database information");
  labDatabaseHeading->SetBounds(left, infoTop, width, kRowHeight);
  int lineTop = infoTop + kRowHeight;
  for (const TDatabaseRow* database : databases) {
    TDatabaseLine line{database->kind, std::make_unique<TLabel>(&page, std::string(database->caption) + ":"),
                       std::make_unique<TLabel>(&page)};
    line.caption->SetBounds(left + kPageBorder, lineTop, kCaptionWidth, kRowHeight);
    line.info->SetBounds(left + kPageBorder + kCaptionWidth, lineTop, width - kCaptionWidth - kPageBorder,
                         kRowHeight);
    databaseLines_.push_back(std::move(line));
    lineTop += kRowHeight;
  }

  WB->Navigate("about:blank");
  // The run is built over the host, and since host_ is declared first, the run is destroyed before
  // the host it uses.
  host_ = std::make_unique<THost>(*this);
  updateRun_ = std::make_unique<TUpdateRun>(*host_);
  actUpdate.OnExecute = [this](TAction&) { actUpdateExecute(); };
  ActionList.Add(actUpdate);
  tMergeAfterScan.OnTimer = [this] { tMergeAfterScanTimer(); };
}

TUpdatePage::~TUpdatePage() {
  // A download still running must not complete into a page that is gone.
  if (DataModuleMain) DataModuleMain->HttpCli().OnRequestDone = nullptr;
  // Stops the merge poll, so no tick runs against a page that is gone.
  tMergeAfterScan.SetEnabled(false);
}

bool TUpdatePage::UpdateRunning() const { return updateRun_ && updateRun_->Running(); }

void TUpdatePage::actUpdateExecute() {
  // Guards callers that reach this directly, not through the disabled action.
  if (UpdateRunning()) return;
  // Disabled before the version check: its request keeps the window's messages
  // flowing, and a second press must not start a second run meanwhile.
  actUpdate.SetEnabled(false);
  // UpdateServer, when set, wins over the address from UpdateServerAddress; either way it is
  // normalised before the run gets it.
  const std::string server = UpdateServer.empty() ? UpdateServerAddress() : UpdateServer;
  updateRun_->Start(NormalizeServerAddress(server), AppInfo().VersionNumber, CurrentDatabaseDates());
}

void TUpdatePage::DownloadUpdateFile(const std::string& url) {
  THttpCli& client = DataModuleMain->HttpCli();
  // Cleared before the request so the file's bytes do not follow an earlier response's.
  client.ClearRcvdData();
  client.URL = url;
  // A set handler is also what CancelUpdate looks at to tell a download from a synchronous
  // request.
  client.OnRequestDone = [this](THttpCli& sender, THttpRequestKind, std::uint32_t) { HttpCliRequestDone(sender); };
  // Refused at once (a request still running, no way to hear of its end): the
  // client's result says why, and the run goes on with the next file.
  if (!client.GetASync()) updateRun_->FileDone(ResultOf(client));
}

void TUpdatePage::HttpCliRequestDone(THttpCli& sender) {
  // Copied before clearing, and clearing happens before FileDone, which may start the next
  // download on the same client.
  const THttpResult result = ResultOf(sender);
  sender.ClearRcvdData();
  updateRun_->FileDone(result);
}

TMergeOutcome TUpdatePage::MergeUpdates() {
  const TWaitCursor wait;
  // With no folder collaborator the merge is given an empty path.
  TMergeOutcome merged = MergeUpdateFiles(UpdatesFolder ? UpdatesFolder() : std::string());
  // The database lines are refreshed after every merge, whatever its outcome.
  ShowDatabaseInfo();
  return merged;
}

void TUpdatePage::tMergeAfterScanTimer() {
  // Keeps polling every kMergeAfterScanPollMs while a scan runs.
  if (ScanInProgress()) return;
  // Disabled before merging, so each MergeAfterScan leads to a single merge.
  tMergeAfterScan.SetEnabled(false);
  for (const std::string& line : LogMergeOutcome(MergeUpdates())) AddUpdateLog(line);
}

void TUpdatePage::CancelUpdate() {
  if (!DataModuleMain) return;
  THttpCli& client = DataModuleMain->HttpCli();
  // A download's end would have come as an event, which a cancelled request
  // no longer raises: the run is told here. A synchronous request (the
  // version check, the list) returns the cancellation to the run itself.
  const bool download = client.Busy() && client.OnRequestDone;
  // Nothing to tell the run when the cancel fails or the request was synchronous.
  if (!client.Cancel() || !download) return;
  // Cleared so no late completion can report the same file to the run again.
  client.OnRequestDone = nullptr;
  THttpResult cancelled;
  cancelled.errorCode = kHttpErrorCancelled;
  cancelled.reasonPhrase = "The request was cancelled";
  updateRun_->FileDone(cancelled);
}

void TUpdatePage::AddUpdateLog(const std::string& html) {
  UpdateLog.push_back(html);
  // The whole log page is rebuilt from every entry each time one is added.
  LoadHtmlIntoBrowser(*WB, UpdateLogPage(UpdateLog));
}

void TUpdatePage::ShowDatabaseInfo() {
  for (const TDatabaseLine& line : databaseLines_) line.info->SetText(DatabaseOf(line.kind).instance().InfoText());
}

TLabel& TUpdatePage::DatabaseInfo(TDatabaseKind kind) const {
  for (const TDatabaseLine& line : databaseLines_)
    if (line.kind == kind) return *line.info;
  return *databaseLines_.front().info;  // not reached: every database has its line
}

void TUpdatePage::ShowLastCheck() {
  const double last = Settings().LastCheck;
  // A stored zero means no check has succeeded yet.
  labLastCheck->SetText(last != 0 ? ShortDateOf(last) : kNotUpdatedYet);
}
