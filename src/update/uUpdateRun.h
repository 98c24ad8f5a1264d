#pragma once
// One update run, the same for the window and the console: the new-version
// check, the list of update files for the databases' dates, the downloads one
// after the other, and the merge. The run decides; the host it is given does
// the talking to the network, the disk and the user, so the window and
// `nbscan --update` run the very same steps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/uDatabaseSet.h"
#include "http/uHttpResult.h"
#include "update/uUpdateMerge.h"
#include "update/uUpdateRules.h"

// Most update files one run downloads; a longer list is cut here with a red
// log line (the server is broken or hostile, and each file is a request).
inline constexpr std::size_t kMaxUpdateFilesPerRun = 100;

class IUpdateHost {
public:
  virtual ~IUpdateHost() = default;
  virtual void ClearLog() = 0;
  virtual void Log(const std::string& fragment) = 0;
  // The version check: a synchronous GET through the shared client, which from
  // then on sends Accept-Language "****". A request of the run that ends with
  // kHttpErrorCancelled (the program is closing) ends the run there.
  virtual THttpResult CheckVersion(const std::string& url) = 0;
  // The list: a blocking GET through the same client, body at most
  // kMaxUpdateListBytes.
  virtual THttpResult DownloadList(const std::string& url) = 0;
  // Starts the download of one file; the host calls TUpdateRun::FileDone with
  // the result later (or at once).
  virtual void StartDownload(const std::string& url) = 0;
  // Saves a downloaded file as updates\<name>; false when it cannot.
  virtual bool SaveUpdateFile(const std::string& name, const std::string& bytes) = 0;
  // Deletes updates\<name> when it is there (a signature left by an earlier run).
  virtual void DiscardUpdateFile(const std::string& name) = 0;
  virtual bool ConfirmDownload(const std::string& question) = 0;
  virtual void OpenAddress(const std::string& url) = 0;
  // A check succeeded: "Last checking:" and the stored LastCheck become now.
  virtual void CheckSucceeded() = 0;
  virtual void SetProgress(int maximum, int position) = 0;
  virtual bool ScanInProgress() = 0;
  // Merges the saved files into the databases and reloads them.
  virtual TMergeOutcome MergeUpdates() = 0;
  // Merges as soon as the running scan has ended.
  virtual void MergeAfterScan() = 0;
  // The current date and time in the user's short date and long time formats.
  virtual std::string NowText() = 0;
  // The run is over; ok false when it ended with an error.
  virtual void Finished(bool ok) = 0;
};

// The databases' dates (YYYY-MM-DD) under their query keys, in the order the
// server reads them (see DatabasesInUpdateOrder).
using TUpdateDates = std::vector<TDatabaseDate>;

// The base address ("http://host:port/") with "/" added when missing; empty
// when the text is not a web address.
std::string NormalizeServerAddress(std::string_view address);

std::string VersionCheckUrl(const std::string& server, std::int32_t versionNumber);
// The dates as given, in their order, values as they are.
std::string UpdateListUrl(const std::string& server, const TUpdateDates& dates);

// The log lines of a merge that did not take every file: each file moved aside
// by name, or one line saying files are still waiting.
std::vector<std::string> LogMergeOutcome(const TMergeOutcome& outcome);

class TUpdateRun {
public:
  explicit TUpdateRun(IUpdateHost& host) : host_(host) {}

  // Runs until the first download starts (or the run ends). False when a run is
  // already going on: a second one is not started.
  bool Start(const std::string& server, std::int32_t versionNumber, const TUpdateDates& dates);
  // The result of the download StartDownload began.
  void FileDone(const THttpResult& result);
  bool Running() const noexcept { return running_; }

private:
  enum class TCheckEnd { GoOn, Announced, Cancelled };
  TCheckEnd CheckNewVersion(std::int32_t versionNumber);
  void DownloadUpdateFile(std::size_t index);
  // The file has arrived; its signature is asked for next.
  void UpdateFileDone(const THttpResult& result);
  // Saves the signature (if the server has one), then the file, then goes on.
  void SignatureDone(const THttpResult& result);
  void End(bool ok);

  IUpdateHost& host_;
  bool running_ = false;
  bool clean_ = true;  // no name was refused in this run
  std::string server_;
  std::vector<std::string> files_;
  std::size_t index_ = 0;
  // Between a file's download and its signature's: the file, kept until its
  // signature is saved, so no merge ever finds the file without the signature
  // the server has for it.
  bool fetchingSignature_ = false;
  std::string pendingFile_;
};
