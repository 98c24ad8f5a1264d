#include "update/uUpdateRun.h"

#include "db/uUpdateSignature.h"
#include "http/uWebAddress.h"

std::string NormalizeServerAddress(std::string_view address) {
  if (!IsWebAddress(address)) return {};
  std::string server(address);
  if (server.back() != '/') server += '/';
  return server;
}

std::string VersionCheckUrl(const std::string& server, std::int32_t versionNumber) {
  return server + "check_ver.php?product=nettlebane&ver=" + std::to_string(versionNumber);
}

std::string UpdateListUrl(const std::string& server, const TUpdateDates& dates) {
  std::string url = server + "updates.php";
  for (std::size_t i = 0; i < dates.size(); ++i) url += (i ? "&" : "?") + dates[i].key + "=" + dates[i].date;
  return url;
}

std::vector<std::string> LogMergeOutcome(const TMergeOutcome& outcome) {
  std::vector<std::string> lines;
  for (const TRejectedUpdate& file : outcome.rejected) {
    lines.push_back(LogFileRejected(file.name, file.reason));
  }
  if (!outcome.ok && lines.empty()) {
    lines.push_back(LogError(0, "The downloaded files could not be merged into the databases"));
  }
  return lines;
}

namespace {

// The program is closing: the run ends without another step or line.
bool Cancelled(const THttpResult& result) { return result.errorCode == kHttpErrorCancelled; }

}  // namespace

bool TUpdateRun::Start(const std::string& server, std::int32_t versionNumber, const TUpdateDates& dates) {
  if (running_) return false;
  // Taken before the version check: its request keeps messages flowing, and a
  // second press of the button must not start a second run meanwhile.
  running_ = true;
  clean_ = true;
  server_ = server;
  files_.clear();
  index_ = 0;
  host_.ClearLog();
  if (server_.empty()) {
    host_.Log(LogError(0, "The update server address is not a web address"));
    End(false);
    return true;
  }
  switch (CheckNewVersion(versionNumber)) {
    case TCheckEnd::Announced: End(true); return true;
    case TCheckEnd::Cancelled: End(false); return true;
    case TCheckEnd::GoOn: break;
  }

  host_.Log(LogCheckingUpdates());
  const THttpResult list = host_.DownloadList(UpdateListUrl(server_, dates));
  if (Cancelled(list)) {
    End(false);
    return true;
  }
  if (!list.ok()) {
    host_.Log(LogError(list.statusCode, list.reasonPhrase));
    End(false);
    return true;
  }
  host_.CheckSucceeded();
  TUpdateList parsed = ParseUpdateList(list.body);
  for (const std::string& refused : parsed.rejected) {
    host_.Log(LogFileRefused(refused));
    clean_ = false;
  }
  if (parsed.files.size() > kMaxUpdateFilesPerRun) {
    host_.Log(LogError(0, "The list names more than " + std::to_string(kMaxUpdateFilesPerRun) +
                              " files; the rest wait for the next run"));
    parsed.files.resize(kMaxUpdateFilesPerRun);
    clean_ = false;
  }
  if (parsed.files.empty()) {
    host_.Log(LogUpdatesNotFound());
    End(clean_);
    return true;
  }
  files_ = std::move(parsed.files);
  host_.SetProgress(static_cast<int>(files_.size()) - 1, 0);
  DownloadUpdateFile(0);
  return true;
}

TUpdateRun::TCheckEnd TUpdateRun::CheckNewVersion(std::int32_t versionNumber) {
  host_.Log(LogCheckingNewVersion());
  const THttpResult answer = host_.CheckVersion(VersionCheckUrl(server_, versionNumber));
  if (Cancelled(answer)) return TCheckEnd::Cancelled;
  // A failed check says nothing more: the run goes on to the list, whose own
  // request reports a server that cannot be reached.
  const bool failed =
      answer.errorCode != kHttpOk || (answer.statusCode >= 400 && answer.statusCode != 401 && answer.statusCode != 407);
  if (failed) return TCheckEnd::GoOn;
  host_.CheckSucceeded();
  const auto announcement = ParseAnnouncement(answer.body);
  if (!announcement) {
    host_.Log(LogLatestVersion());
    return TCheckEnd::GoOn;
  }
  for (const std::string& line : LogAnnouncement(*announcement)) host_.Log(line);
  // Only a web address goes to the shell: anything else could start a program.
  // So only a web address is offered: a Yes the program would then refuse
  // would tell the user a download began that never did.
  if (!IsWebAddress(announcement->address)) {
    host_.Log(LogError(0, "The download address is not a web address and is not offered"));
    return TCheckEnd::Announced;
  }
  if (host_.ConfirmDownload(AnnouncementQuestion(*announcement))) host_.OpenAddress(announcement->address);
  return TCheckEnd::Announced;
}

void TUpdateRun::DownloadUpdateFile(std::size_t index) {
  index_ = index;
  fetchingSignature_ = false;
  pendingFile_.clear();
  host_.StartDownload(server_ + "updates/" + files_[index]);
}

void TUpdateRun::FileDone(const THttpResult& result) {
  if (!running_ || index_ >= files_.size()) return;
  if (Cancelled(result)) {
    End(false);
    return;
  }
  if (fetchingSignature_) {
    SignatureDone(result);
  } else {
    UpdateFileDone(result);
  }
}

void TUpdateRun::UpdateFileDone(const THttpResult& result) {
  if (!result.ok()) {
    host_.Log(LogError(result.statusCode, result.reasonPhrase));
    End(false);
    return;
  }
  pendingFile_ = result.body;
  fetchingSignature_ = true;
  host_.StartDownload(server_ + "updates/" + files_[index_] + kUpdateSignatureSuffix);
}

void TUpdateRun::SignatureDone(const THttpResult& result) {
  const std::string& name = files_[index_];
  const std::string signatureName = name + kUpdateSignatureSuffix;
  // A server without a signature for the file answers 404: the file is saved
  // unsigned, and the merge decides (it refuses it unless unsigned files are
  // allowed). Any other failure ends the run as a failed download does.
  const bool none = result.errorCode == kHttpOk && result.statusCode == 404;
  if (!none && !result.ok()) {
    host_.Log(LogError(result.statusCode, result.reasonPhrase));
    End(false);
    return;
  }
  bool saved = true;
  if (none) {
    host_.DiscardUpdateFile(signatureName);
  } else {
    saved = host_.SaveUpdateFile(signatureName, result.body);
  }
  saved = saved && host_.SaveUpdateFile(name, pendingFile_);
  pendingFile_.clear();
  fetchingSignature_ = false;
  if (!saved) {
    host_.Log(LogError(0, "Cannot save " + name));
    End(false);
    return;
  }
  host_.Log(LogFileSaved(name));
  host_.SetProgress(static_cast<int>(files_.size()) - 1, static_cast<int>(index_));
  if (index_ + 1 < files_.size()) {
    DownloadUpdateFile(index_ + 1);
    return;
  }
  files_.clear();
  index_ = 0;
  host_.Log(LogCompleted(host_.NowText()));
  if (host_.ScanInProgress()) {
    host_.Log(LogMergeDeferred());
    host_.MergeAfterScan();
    End(clean_);
    return;
  }
  const TMergeOutcome merged = host_.MergeUpdates();
  if (!merged.ok) {
    for (const std::string& line : LogMergeOutcome(merged)) host_.Log(line);
    End(false);
    return;
  }
  End(clean_);
}

void TUpdateRun::End(bool ok) {
  running_ = false;
  fetchingSignature_ = false;
  pendingFile_.clear();
  host_.Finished(ok);
}
