#pragma once
// The main window's Trojan Signature Update page: the update run's log, its
// progress bar and button, the date of the last check and one line per
// database, and the host through which the update run (update/uUpdateRun)
// reaches the network, the disk and the user from this page.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/uDatabaseSet.h"
#include "http/win32/uHttpCli.h"
#include "update/uUpdateRun.h"
#include "widgets/win32/uActions.h"
#include "widgets/win32/uControl.h"
#include "widgets/win32/uHtmlView.h"
#include "widgets/win32/uProgressBar.h"
#include "widgets/win32/uStdCtrls.h"
#include "widgets/win32/uTimer.h"

// How often a merge put off by a running scan looks again whether the scan has ended.
inline constexpr UINT kMergeAfterScanPollMs = 500;

class TUpdatePage {
public:
  // Creates the controls on page, in the area from `top` to `top + height`.
  TUpdatePage(TControl& page, int top, int height);
  // A download still running completes into nothing once the page has gone.
  ~TUpdatePage();
  TUpdatePage(const TUpdatePage&) = delete;
  TUpdatePage& operator=(const TUpdatePage&) = delete;

  // --- state ---
  // The update log's entries (HTML fragments), as the view shows them.
  std::vector<std::string> UpdateLog;
  // The update server's base address; tests set it, else the registry or the default.
  std::string UpdateServer;

  // --- controls ---
  std::unique_ptr<TLabel> labUpdateNote;
  std::unique_ptr<THtmlView> WB;  // the update log
  std::unique_ptr<TProgressBar> pbUpdates;
  std::unique_ptr<TButton> btnUpdate;
  std::unique_ptr<TLabel> labLastCheckCaption;
  std::unique_ptr<TLabel> labLastCheck;
  std::unique_ptr<TLabel> labDatabaseHeading;
  TTimer tMergeAfterScan{kMergeAfterScanPollMs};

  // --- actions ---
  TActionList ActionList;
  TAction actUpdate{"Check Updates Now!"};

  // --- operations ---
  void actUpdateExecute();
  bool UpdateRunning() const;
  // Ends the update's request in progress at once (the window is closing):
  // nobody waits for a server that does not answer.
  void CancelUpdate();
  // One line per database, in update order, from the objects as they are now.
  void ShowDatabaseInfo();
  // The stored date of the last successful check, or that there was none.
  void ShowLastCheck();
  void AddUpdateLog(const std::string& html);
  // The label that shows a database's version, date and record count.
  TLabel& DatabaseInfo(TDatabaseKind kind) const;

  // Collaborators the owner plugs in: the folder the update files are saved
  // to, the confirmation box, the browser for the announcement's address.
  std::function<std::string()> UpdatesFolder;
  std::function<int(const std::string&)> Confirm;
  std::function<void(const std::string&)> OpenUrl;

private:
  class THost;
  struct TDatabaseLine {
    TDatabaseKind kind;
    std::unique_ptr<TLabel> caption;
    std::unique_ptr<TLabel> info;
  };

  void DownloadUpdateFile(const std::string& url);
  void HttpCliRequestDone(THttpCli& sender);
  // Merges the downloaded files, reloads the databases and shows their lines.
  TMergeOutcome MergeUpdates();
  void tMergeAfterScanTimer();

  std::vector<TDatabaseLine> databaseLines_;
  std::unique_ptr<THost> host_;
  std::unique_ptr<TUpdateRun> updateRun_;
};
