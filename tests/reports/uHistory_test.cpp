/*
 * Checks how past scan logs are read back: the marker a log text earns, the entry made of one log,
 * the log shown as a page, and the list made of a whole folder. Test texts come from LogOf, which
 * turns TBlock rows into items through ItemOf and lays them out with ScanLogLines and
 * JoinLogLines, so each one has the exact shape the log writer gives.
 */
#include "reports/uHistory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reports/uScanLog.h"
#include "util/uUtils.h"

namespace {

// An item as a log block shows it: "Secure BHO", name, file, description.
struct TBlock {
  std::string statusKind, name, file, description;
};

TUnitInfo ItemOf(const TBlock& block) {
  TUnitInfo item;
  item.Name = block.name;
  item.FileName = block.file;
  item.Description = block.description;
  // Only the first four names of each table are tried; a status must be a prefix followed by a
  // blank and a kind a suffix after one, so "Threat ActiveX" sets both, and text matching neither
  // leaves the TUnitInfo defaults.
  for (std::uint8_t i = 0; i < 4; ++i) {
    if (block.statusKind.starts_with(UnitStatusNames[i] + std::string(" "))) item.Status = TUnitStatus(i);
    if (block.statusKind.ends_with(std::string(" ") + UnitKindNames[i])) item.Kind = TUnitKind(i);
  }
  return item;
}

std::string LogOf(const std::vector<TBlock>& blocks) {
  std::vector<TUnitInfo> items;
  for (const TBlock& block : blocks) items.push_back(ItemOf(block));
  const TScanLogHead head{"Nettlebane 1.4",
                          {{"BHO module", "a"},
                           {"ActiveX module", "b"},
                           {"Startup module", "c"},
                           {"IE plugin module", "d"},
                           {"Service module", "e"}},
                          "Items Scanned: 7"};
  return JoinLogLines(ScanLogLines(head, items));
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
  // The expected markers rank X above S above L: a Threat block, or "Malware" followed by a blank
  // on the same line, gives X even after a Suspicious block; "Suspicious" anywhere, a name
  // included, gives S; all else, empty text too, gives L.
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
    // The caption is the file name without its folder and its .log ending.
    EXPECT_EQ(entry.Caption, "2008-03-07 [09-05-02]");
    EXPECT_EQ(entry.Path, "/x/logs/2008-03-07 [09-05-02].log");
    EXPECT_EQ(entry.Application, c.application);
    EXPECT_EQ(entry.Result, c.result);
  }
}

TEST(History, PageShowsMarkupAsText) {
  // <, >, & and the double quote become entities, LF becomes CRLF, and the page starts with <pre>
  // with nothing closing it.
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
  // Only regular .log files of at most kMaxLogBytes bytes are listed, a short one too; the folder
  // x.log, notes.txt and the oversized log are not. The caption without " (2)" is a prefix of the
  // one with it, so it sorts first.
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
