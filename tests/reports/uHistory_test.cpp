#include "reports/uHistory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reports/uScanLog.h"
#include "util/uUtils.h"

namespace {

std::string LogOf(const std::vector<TScanLogRow>& rows) {
  return JoinLogLines(ScanLogLines({"Nettlebane 1.4", "a", "b", "c", "d", "e", "Items Scanned: 7"}, rows));
}

std::string Lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

}  // namespace

TEST(History, MarkersAsATable) {
  struct Case {
    const char* what;
    std::string text;
    char marker;
  };
  const Case cases[] = {
      {"nothing found", LogOf({}), 'L'},
      {"secure and unknown items", LogOf({{"Secure BHO", "n", "f", "d"}, {"Unknown Service", "n", "f", "d"}}), 'L'},
      {"a suspicious item", LogOf({{"Suspicious Startup", "n", "f", "d"}}), 'S'},
      {"a threat item without the word Malware", LogOf({{"Threat ActiveX", "n", "f", "d"}}), 'X'},
      {"a threat after a suspicious item",
       LogOf({{"Suspicious BHO", "n", "f", "d"}, {"Threat Service", "n", "f", "d"}}), 'X'},
      {"the word Malware in a description", LogOf({{"Secure BHO", "n", "f", "Malware remover"}}), 'X'},
      {"Malware needs its blank", LogOf({{"Secure BHO", "n", "f", "Malware"}}), 'L'},
      {"the search is case-sensitive", LogOf({{"Secure BHO", "n", "f", "malware suspicious "}}), 'L'},
      {"Suspicious in a name", LogOf({{"Secure BHO", "Suspicious thing", "f", "d"}}), 'S'},
      {"a name that reads like a status line is not a block", LogOf({{"Secure BHO", "Threat BHO", "f", "d"}}), 'L'},
      {"Malware across a line end does not count", "x Malware\r\n y", 'L'},
      {"empty text", "", 'L'},
  };
  for (const Case& c : cases) EXPECT_EQ(HistoryMarker(c.text), c.marker) << c.what;
}

TEST(History, EntryReadsLinesOneAndElevenOnlyFromLongerLogs) {
  struct Case {
    std::string text;
    const char* application;
    const char* result;
  };
  const Case cases[] = {
      {Lines(10), "", ""},
      {Lines(11), "line 1", "line 11"},
      {"a\nb\rc\r\nd\ne\nf\ng\nh\ni\nj\nk", "a", "k"},  // every line end, no final one
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const THistoryEntry entry = HistoryEntryOf("/x/logs/2008-03-07 [09-05-02].log", c.text);
    EXPECT_EQ(entry.Caption, "2008-03-07 [09-05-02]");
    EXPECT_EQ(entry.Path, "/x/logs/2008-03-07 [09-05-02].log");
    EXPECT_EQ(entry.Application, c.application);
    EXPECT_EQ(entry.Result, c.result);
  }
}

TEST(History, PageShowsMarkupAsText) {
  EXPECT_EQ(HistoryLogHtml("a<b>&\"c\"\nd"), "<pre>a&lt;b&gt;&amp;&quot;c&quot;\r\nd");
}

TEST(History, FolderListsReadableLogsInNameOrder) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nb-history-folder";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "x.log");  // a folder named like a log
  const std::string folder = dir.string() + "/";
  WriteStringToFile(folder + "2008-03-07 [09-05-02] (2).log", Lines(11));
  WriteStringToFile(folder + "2008-03-07 [09-05-02].log", LogOf({{"Threat BHO", "n", "f", "d"}}));
  WriteStringToFile(folder + "2008-03-07 [09-05-03].log", Lines(3));
  WriteStringToFile(folder + "notes.txt", Lines(11));
  WriteStringToFile(folder + "2008-01-01 [00-00-00].log", std::string(kMaxLogBytes + 1, 'x'));  // not one of ours
  const std::vector<THistoryEntry> entries = LoadHistoryEntries(folder);
  std::vector<std::string> captions;
  for (const THistoryEntry& e : entries) captions.push_back(e.Caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"2008-03-07 [09-05-02]", "2008-03-07 [09-05-02] (2)",
                                                 "2008-03-07 [09-05-03]"}));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Marker, 'X');
  EXPECT_EQ(entries[0].Result, "Items Scanned: 7");
  EXPECT_EQ(LoadHistoryEntries(folder + "missing/").size(), 0u);
  std::filesystem::remove_all(dir);
}
