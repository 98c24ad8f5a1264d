// Whole update runs against a scripted host: each case is the server's answers
// and what the run did with them, in order.
#include "update/uUpdateRun.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

// A reply that arrived with a status. The reason defaults to OK for 200 and to Not Found for any
// other status unless one is given.
THttpResult Answer(int status, std::string body = "", std::string reason = "") {
  THttpResult r;
  r.statusCode = status;
  r.reasonPhrase = reason.empty() ? (status == 200 ? "OK" : "Not Found") : reason;
  r.body = std::move(body);
  return r;
}
// What the host's request gives back when the program closes meanwhile.
THttpResult Cancelled() {
  THttpResult r;
  // With this code the run stops quietly: in the cases below a cancelled reply adds no log line
  // and no further call, and the run finishes with 0.
  r.errorCode = kHttpErrorCancelled;
  r.reasonPhrase = "The request was cancelled";
  return r;
}
THttpResult Unreachable() {
  THttpResult r;
  // A transport failure with no status; the run logs it as "Error 0 : " followed by the reason, as
  // the failed-list case expects.
  r.errorCode = 12029;
  r.reasonPhrase = "Could not connect to the server";
  return r;
}

// Fetch and every recorded call strip this prefix by length, so each requested URL must start with
// it.
const std::string kServer = "http://127.0.0.1:8080/";
// The list query keeps this order, data5 before data4, as kList expects, so the run does not sort
// the dates.
const TUpdateDates kDates{{"data1", "2026-01-01"},
                          {"data2", "2026-01-02"},
                          {"data3", "2026-01-03"},
                          {"data5", "2026-01-05"},
                          {"data4", "2026-01-04"}};

// Answers from a table by address; records every call as one line.
class TScriptedHost : public IUpdateHost {
public:
  // A path with no entry answers 404 through Fetch, which is how the cases leave out signatures or
  // the version check.
  std::map<std::string, THttpResult> answers;  // by the path after the server
  bool confirm = false;
  bool scanning = false;
  bool mergeOk = true;
  // A non-empty list makes MergeUpdates report failure even with mergeOk set; the names are
  // reported whether or not they were downloaded.
  std::vector<TRejectedUpdate> rejected;  // what the merge moves aside
  // One line per host call in call order; log holds each fragment as plain text.
  std::vector<std::string> calls;
  std::vector<std::string> log;
  std::map<std::string, std::string> saved;
  std::vector<std::string> saveOrder;
  std::vector<std::string> discarded;
  // This must be set before Start, because StartDownload calls back into the run.
  TUpdateRun* run = nullptr;
  // -1 means Finished was never called; 1 and 0 record its argument.
  int finished = -1;

  THttpResult Fetch(const std::string& url) {
    const std::string path = url.substr(kServer.size());
    const auto at = answers.find(path);
    return at == answers.end() ? Answer(404) : at->second;
  }
  void ClearLog() override { log.clear(); }
  void Log(const std::string& fragment) override { log.push_back(UpdateLogPlainText(fragment)); }
  THttpResult CheckVersion(const std::string& url) override {
    calls.push_back("check " + url.substr(kServer.size()));
    return Fetch(url);
  }
  THttpResult DownloadList(const std::string& url) override {
    calls.push_back("list " + url.substr(kServer.size()));
    return Fetch(url);
  }
  void StartDownload(const std::string& url) override {
    calls.push_back("get " + url.substr(kServer.size()));
    // FileDone runs before StartDownload returns, so the whole download chain, merge included,
    // finishes inside Start.
    run->FileDone(Fetch(url));  // a host may complete at once, as the console does
  }
  bool SaveUpdateFile(const std::string& name, const std::string& bytes) override {
    saved[name] = bytes;
    saveOrder.push_back(name);
    return true;
  }
  void DiscardUpdateFile(const std::string& name) override { discarded.push_back(name); }
  // Only recorded and answered; the announcement cases show the run asks it only for a web
  // address.
  bool ConfirmDownload(const std::string&) override {
    calls.push_back("confirm");
    return confirm;
  }
  void OpenAddress(const std::string& url) override { calls.push_back("open " + url); }
  void CheckSucceeded() override { calls.push_back("checked"); }
  void SetProgress(int maximum, int position) override {
    calls.push_back("progress " + std::to_string(position) + "/" + std::to_string(maximum));
  }
  bool ScanInProgress() override { return scanning; }
  // ok needs both mergeOk and an empty rejected list.
  TMergeOutcome MergeUpdates() override {
    calls.push_back("merge");
    TMergeOutcome outcome;
    outcome.ok = mergeOk && rejected.empty();
    outcome.rejected = rejected;
    return outcome;
  }
  void MergeAfterScan() override { calls.push_back("merge after scan"); }
  std::string NowText() override { return "2026-12-12 15:00:00"; }
  void Finished(bool ok) override { finished = ok ? 1 : 0; }
};

// The version check sends the product and the version number 1401 passed to Start.
const std::string kCheck = "check_ver.php?product=nettlebane&ver=1401";
const std::string kList = "updates.php?data1=2026-01-01&data2=2026-01-02&data3=2026-01-03&data5=2026-01-05&data4=2026-01-04";

// finished is the expected host.finished; rejected defaults to empty, so most cases merge cleanly.
struct Case {
  const char* name;
  std::map<std::string, THttpResult> answers;
  bool confirm = false;
  bool scanning = false;
  std::vector<std::string> calls;
  std::vector<std::string> log;
  int finished;
  std::vector<TRejectedUpdate> rejected = {};
};

// Progress is reported before the first download and after each file, with the maximum one less
// than the file count and the position the number of files done minus one. Two files give 0/1,
// then 0/1, then 1/1, and one file gives 0/0 twice.
TEST(UpdateRun, WholeRuns) {
  // A failed version check is passed over silently, while an announcement ends the run before the
  // list. A 404 signature lets the run continue, but any other signature failure ends it. Refused
  // list names still merge the rest yet finish with 0. Merge refusals are named with their
  // reasons.
  const Case cases[] = {
      {"no updates",
       {{kCheck, Answer(200, "no newer version\r\n")}, {kList, Answer(200, " \r\n\r\n")}},
       false, false,
       {"check " + kCheck, "checked", "list " + kList, "checked"},
       {"Checking new version...", "\nYou have latest version.", "\nChecking updates for database...",
        "\nUpdates not found."},
       1},
      {"one file merged",
       {{kCheck, Answer(200, "")}, {kList, Answer(200, "a.db1\r\n")}, {"updates/a.db1", Answer(200, "A")}},
       false, false,
       {"check " + kCheck, "checked", "list " + kList, "checked", "progress 0/0", "get updates/a.db1",
        "get updates/a.db1.sig", "progress 0/0", "merge"},
       {"Checking new version...", "\nYou have latest version.", "\nChecking updates for database...", "\na.db1",
        "\nUpdating completed : 2026-12-12 15:00:00"},
       1},
      {"second file 404: the run ends, the first stays saved",
       {{kCheck, Answer(200, "")}, {kList, Answer(200, "a.db1\r\nb.db2\r\nc.db3\r\n")},
        {"updates/a.db1", Answer(200, "A")}},
       false, false,
       {"check " + kCheck, "checked", "list " + kList, "checked", "progress 0/2", "get updates/a.db1",
        "get updates/a.db1.sig", "progress 0/2", "get updates/b.db2"},
       {"Checking new version...", "\nYou have latest version.", "\nChecking updates for database...", "\na.db1",
        "\nError 404 : Not Found"},
       0},
      {"an announcement ends the run; Yes opens a web address",
       {{kCheck, Answer(200, "1501\r\n2026-07-15\r\nx\r\nhttp://e.org/nb.exe\r\ny\r\n")}},
       true, false,
       {"check " + kCheck, "checked", "confirm", "open http://e.org/nb.exe"},
       {"Checking new version...", "\nNew version has been found: Nettlebane 1.5.0.1", "Released: 2026-07-15",
        "Link for download: http://e.org/nb.exe"},
       1},
      {"an announced file:// address is neither offered nor opened",
       {{kCheck, Answer(200, "1501\r\n<b>d</b>\r\nx\r\nfile:///C:/windows/system32/calc.exe\r\ny")}},
       true, false,
       {"check " + kCheck, "checked"},
       {"Checking new version...", "\nNew version has been found: Nettlebane 1.5.0.1", "Released: <b>d</b>",
        "Link for download: file:///C:/windows/system32/calc.exe",
        "\nError 0 : The download address is not a web address and is not offered"},
       1},
      {"a failed check logs nothing and the run goes on; the list fails",
       {{kCheck, Answer(500, "", "Internal Server Error")}, {kList, Unreachable()}},
       false, false,
       {"check " + kCheck, "list " + kList},
       {"Checking new version...", "\nChecking updates for database...",
        "\nError 0 : Could not connect to the server"},
       0},
      {"a hostile list: only plain names are fetched",
       {{kCheck, Answer(200, "")},
        {kList, Answer(200, "..\\..\\x.exe\r\nC:\\x.db1\r\na/b.db1\r\na.db1:s\r\nCON.db1\r\n\r\n<i>.db1\r\nok.db2\r\n")},
        {"updates/ok.db2", Answer(200, "B")}},
       false, false,
       {"check " + kCheck, "checked", "list " + kList, "checked", "progress 0/0", "get updates/ok.db2",
        "get updates/ok.db2.sig", "progress 0/0", "merge"},
       {"Checking new version...", "\nYou have latest version.", "\nChecking updates for database...",
        "\nNot an update file name, skipped: ..\\..\\x.exe", "\nNot an update file name, skipped: C:\\x.db1",
        "\nNot an update file name, skipped: a/b.db1", "\nNot an update file name, skipped: a.db1:s",
        "\nNot an update file name, skipped: CON.db1", "\nNot an update file name, skipped: <i>.db1", "\nok.db2",
        "\nUpdating completed : 2026-12-12 15:00:00"},
       0},
      {"a scan is running: the merge waits for it",
       {{kCheck, Answer(200, "")}, {kList, Answer(200, "a.db1")}, {"updates/a.db1", Answer(200, "A")}},
       false, true,
       {"check " + kCheck, "checked", "list " + kList, "checked", "progress 0/0", "get updates/a.db1",
        "get updates/a.db1.sig", "progress 0/0", "merge after scan"},
       {"Checking new version...", "\nYou have latest version.", "\nChecking updates for database...", "\na.db1",
        "\nUpdating completed : 2026-12-12 15:00:00", "\nA scan is running: the updates are merged when it ends."},
       1},
      {"closed during the version check: no list is asked for",
       {{kCheck, Cancelled()}, {kList, Answer(200, "a.db1")}},
       false, false,
       {"check " + kCheck},
       {"Checking new version..."},
       0},
      {"closed during the list: nothing is downloaded",
       {{kCheck, Answer(200, "")}, {kList, Cancelled()}},
       false, false,
       {"check " + kCheck, "checked", "list " + kList},
       {"Checking new version...", "\nYou have latest version.", "\nChecking updates for database..."},
       0},
      {"closed during a download: no further file, no merge",
       {{kCheck, Answer(200, "")}, {kList, Answer(200, "a.db1\r\nb.db1\r\nc.db1\r\n")},
        {"updates/a.db1", Answer(200, "A")}, {"updates/b.db1", Cancelled()}},
       false, false,
       {"check " + kCheck, "checked", "list " + kList, "checked", "progress 0/2", "get updates/a.db1",
        "get updates/a.db1.sig", "progress 0/2", "get updates/b.db1"},
       {"Checking new version...", "\nYou have latest version.", "\nChecking updates for database...", "\na.db1"},
       0},
      {"files the merge refuses are named and fail the run",
       {{kCheck, Answer(200, "")}, {kList, Answer(200, "bad.db1\r\nbig.db2\r\n")},
        {"updates/bad.db1", Answer(200, "x")}, {"updates/big.db2", Answer(200, "y")}},
       false, false,
       {"check " + kCheck, "checked", "list " + kList, "checked", "progress 0/1", "get updates/bad.db1",
        "get updates/bad.db1.sig", "progress 0/1", "get updates/big.db2", "get updates/big.db2.sig", "progress 1/1",
        "merge"},
       {"Checking new version...", "\nYou have latest version.", "\nChecking updates for database...", "\nbad.db1",
        "\nbig.db2", "\nUpdating completed : 2026-12-12 15:00:00",
        "\nNot a valid update file, moved to updates\\rejected\\: bad.db1",
        "\nToo large to merge with its database, moved to updates\\rejected\\: big.db2",
        "\nOlder than its database, moved to updates\\rejected\\: old.db3",
        "\nAlready merged into its database, moved to updates\\rejected\\: again.db5",
        "\nNot signed by the update service, moved to updates\\rejected\\: plain.db4",
        "\nSignature does not match (the file was changed or signed by an unknown key), moved to "
        "updates\\rejected\\: forged.db1"},
       0,
       {{"bad.db1", TRejectedUpdate::TReason::NotADatabase},
        {"big.db2", TRejectedUpdate::TReason::TooLarge},
        {"old.db3", TRejectedUpdate::TReason::Older},
        {"again.db5", TRejectedUpdate::TReason::Replayed},
        {"plain.db4", TRejectedUpdate::TReason::Unsigned},
        {"forged.db1", TRejectedUpdate::TReason::BadSignature}}},
      {"a signature that cannot be fetched ends the run like a failed download, the file unsaved",
       {{kCheck, Answer(200, "")}, {kList, Answer(200, "a.db1\r\nb.db1\r\n")}, {"updates/a.db1", Answer(200, "A")},
        {"updates/a.db1.sig", Answer(500, "", "Internal Server Error")}},
       false, false,
       {"check " + kCheck, "checked", "list " + kList, "checked", "progress 0/1", "get updates/a.db1",
        "get updates/a.db1.sig"},
       {"Checking new version...", "\nYou have latest version.", "\nChecking updates for database...",
        "\nError 500 : Internal Server Error"},
       0},
  };
  // A fresh host and run per case keeps calls, log and saved files from leaking between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScriptedHost host;
    TUpdateRun run(host);
    host.run = &run;
    host.answers = c.answers;
    host.confirm = c.confirm;
    host.scanning = c.scanning;
    host.rejected = c.rejected;
    // Start returns true even for runs that fail; the result shows in finished.
    ASSERT_TRUE(run.Start(kServer, 1401, kDates));
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ(host.log, c.log);
    EXPECT_EQ(host.finished, c.finished);
    // Downloads complete at once here, so by the time Start returns every run has ended.
    EXPECT_FALSE(run.Running());
  }
}

TEST(UpdateRun, SavesTheBodiesUnderTheNamesGivenEachAfterItsSignature) {
  TScriptedHost host;
  TUpdateRun run(host);
  host.run = &run;
  // kCheck has no answer, so the check gets a 404 and the run goes on silently to the list.
  host.answers = {{kList, Answer(200, "a.db1\r\nb.db5")}, {"updates/a.db1", Answer(200, "A")},
                  {"updates/a.db1.sig", Answer(200, "SA")}, {"updates/b.db5", Answer(200, "B")}};
  ASSERT_TRUE(run.Start(kServer, 1401, kDates));
  EXPECT_EQ(host.saved, (std::map<std::string, std::string>{{"a.db1", "A"}, {"a.db1.sig", "SA"}, {"b.db5", "B"}}));
  // A merge in another process never meets a file without the signature the
  // server has for it; b.db5 has none (404), and one an earlier run left goes.
  EXPECT_EQ(host.saveOrder, (std::vector<std::string>{"a.db1.sig", "a.db1", "b.db5"}));
  EXPECT_EQ(host.discarded, (std::vector<std::string>{"b.db5.sig"}));
  EXPECT_EQ(host.finished, 1);
}

// A host that completes downloads later, as the window does.
class TLaterHost : public TScriptedHost {
public:
  // URLs wait here until the test completes them by hand through FileDone.
  std::deque<std::string> pending;
  void StartDownload(const std::string& url) override { pending.push_back(url); }
};

TEST(UpdateRun, NoSecondRunWhileOneIsGoing) {
  TLaterHost host;
  TUpdateRun run(host);
  host.run = &run;
  host.answers = {{kList, Answer(200, "a.db1")}, {"updates/a.db1", Answer(200, "A")}};
  ASSERT_TRUE(run.Start(kServer, 1401, kDates));
  EXPECT_TRUE(run.Running());
  // A second Start is refused and requests nothing: pending still holds only the first download.
  EXPECT_FALSE(run.Start(kServer, 1401, kDates));
  ASSERT_EQ(host.pending.size(), 1u);
  run.FileDone(host.Fetch(host.pending.front()));
  // After the file arrives the run stays running, because its signature is requested next as a
  // second pending download.
  EXPECT_TRUE(run.Running());  // the signature is asked for next
  ASSERT_EQ(host.pending.size(), 2u);
  EXPECT_EQ(host.pending.back(), kServer + "updates/a.db1.sig");
  run.FileDone(host.Fetch(host.pending.back()));
  EXPECT_FALSE(run.Running());
  EXPECT_EQ(host.finished, 1);
}

// A missing trailing slash is added, and a non-web address normalizes to empty.
TEST(UpdateRun, ServerAddresses) {
  EXPECT_EQ(NormalizeServerAddress("http://127.0.0.1:8080"), "http://127.0.0.1:8080/");
  EXPECT_EQ(NormalizeServerAddress("http://h/mirror/"), "http://h/mirror/");
  EXPECT_EQ(NormalizeServerAddress("file:///C:/x"), "");
  TScriptedHost host;
  TUpdateRun run(host);
  // Start with an empty server still returns true but makes no host call and finishes with 0.
  ASSERT_TRUE(run.Start("", 1401, kDates));
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(host.finished, 0);
}

}  // namespace
