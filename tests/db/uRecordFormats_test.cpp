/*
 * Checks each of the five line parsers against tables of lines and the draft fields they should
 * yield, then loads small databases from disk to check the lookups built on those records. Parse
 * turns one parser call into a flat Parsed value, and ExpectParsed compares it field by field. The
 * Lookups fixture writes the given lines with WriteContainer into its scratch folder and loads
 * them before a test queries the database.
 */
#include <gtest/gtest.h>

#include "db/uActiveXDB.h"
#include "db/uBHODB.h"
#include "db/uIEButtonDB.h"
#include "db/uServiceDB.h"
#include "db/uStartupDB.h"
#include "dbTestSupport.h"

using dbtest::JoinLines;
using dbtest::TMessageCollector;
using dbtest::TScratchDirTest;
using dbtest::WriteContainer;

namespace {

// 36 characters, so a BHO line "X " plus this identifier is 38 characters long, and the parser
// wraps it in braces to make the key.
constexpr char kClassId[] = "0002DF01-0000-0000-C000-000000000046";

// When added is false, only message carries information; the other fields stay empty or '\0'.
struct Parsed {
  bool added;
  std::string key;
  char verdict;
  std::string description, entryName, message;
};

// The default line number 7 is why the expected messages read "7, ..." or "7".
Parsed Parse(TDBLineParser parse, std::string_view line, int lineNumber = 7) {
  std::string message;
  TRecordDraft item;
  // A rejected line drops whatever the draft holds, so rejected rows in the tables compare only
  // the message.
  if (!parse(lineNumber, line, item, message)) return {false, "", '\0', "", "", message};
  return {true, item.Key.Text(), item.Verdict, item.Description.Text(), item.EntryName.Text(), message};
}

// Each check streams the line, so a failure names the table row that broke.
void ExpectParsed(const Parsed& got, const Parsed& want, std::string_view line) {
  EXPECT_EQ(got.added, want.added) << line;
  EXPECT_EQ(got.key, want.key) << line;
  EXPECT_EQ(got.verdict, want.verdict) << line;
  EXPECT_EQ(got.description, want.description) << line;
  EXPECT_EQ(got.entryName, want.entryName) << line;
  EXPECT_EQ(got.message, want.message) << line;
}

struct LineCase {
  std::string line;
  Parsed expected;
};

}  // namespace


// Fields are trimmed and a fifth field is ignored. A verdict field longer than one character
// rejects the line with the message "line, text". The key lower-cases only A to Z, so "\xC4Z.exe"
// becomes "\xC4z.exe".
TEST(StartupLine, FourTabSeparatedFieldsWithVanishingEmptyOnes) {
  const LineCase cases[] = {
      {"Run1\tX\tEvil.EXE\tsome text", {true, "evil.exe", 'X', "some text", "Run1", ""}},
      {"Run1\tX\tEvil.EXE\tsome text\textra", {true, "evil.exe", 'X', "some text", "Run1", ""}},
      {" Run 1 \t L \t\xC4Z.exe\t d ", {true, "\xC4z.exe", 'L', "d", "Run 1", ""}},  // A-Z only lower-cased
      // The empty value name vanishes: the file name moves into the verdict's place.
      {"\tX\ta.exe\ttext\tmore", {false, "", '\0', "", "", "7, \tX\ta.exe\ttext\tmore"}},
      {"Run\tXY\ta.exe\ttext", {false, "", '\0', "", "", "7, Run\tXY\ta.exe\ttext"}},
      {"Run\tX\ta.exe", {false, "", '\0', "", "", ""}},  // three fields: skipped silently
      {"Run\tX\t\ta.exe", {false, "", '\0', "", "", ""}},
      {"", {false, "", '\0', "", "", ""}},
      {" \t \x01", {false, "", '\0', "", "", ""}},
  };
  for (const LineCase& c : cases) ExpectParsed(Parse(ParseStartupLine, c.line), c.expected, c.line);
}

// The verdict comes from column 1 and the key from column 3, wrapped in braces. The description
// starts at column 41: in "O " + id + "   d", indices 38 to 40 are blanks and index 41 is 'd', so
// the description reads " d". Only an empty line is refused.
TEST(BHOLine, FixedColumns) {
  const std::string id = kClassId;
  const LineCase cases[] = {
      {"X " + id + "  Bad helper", {true, "{" + id + "}", 'X', "Bad helper", "", ""}},
      {"L?" + id + "??", {true, "{" + id + "}", 'L', "", "", ""}},            // 40 characters
      {"L " + id, {true, "{" + id + "}", 'L', "", "", ""}},                   // 38 characters
      {"O " + id + "  ", {true, "{" + id + "}", 'O', "", "", ""}},
      {"O " + id + "   d", {true, "{" + id + "}", 'O', " d", "", ""}},      // column 41 on, untrimmed
      {"X 1234", {true, "{1234}", 'X', "", "", ""}},                         // short: a short key
      {"X", {true, "{}", 'X', "", "", ""}},
      {"   ", {true, "{ }", ' ', "", "", ""}},                               // blanks are not empty
      {"", {false, "", '\0', "", "", ""}},
  };
  for (const LineCase& c : cases) ExpectParsed(Parse(ParseBHOLine, c.line), c.expected, c.line);
}

// Exactly five fields give "name (fourth fifth)", while four or six fields give the name alone.
// Empty fields vanish, so the fifth case matches the first. Two fields still add a record with no
// key.
TEST(ActiveXLine, FieldsFillFromTheClassIdentifier) {
  const LineCase cases[] = {
      {"n\tO\tid\ta\tb", {true, "{id}", 'O', "n (a b)", "", ""}},
      {"n\tO\tid\ta", {true, "{id}", 'O', "n", "", ""}},
      {"n\tO\tid\ta\tb\tc", {true, "{id}", 'O', "n", "", ""}},
      {"n\tOK\tid", {true, "{id}", 'O', "n", "", ""}},  // first character of the verdict field
      {"n\t\tO\tid\t\ta\tb", {true, "{id}", 'O', "n (a b)", "", ""}},
      {"n\tO", {true, "", '\0', "", "", ""}},           // an empty record, still added
      {" ", {true, "", '\0', "", "", ""}},
      {"", {false, "", '\0', "", "", ""}},
  };
  for (const LineCase& c : cases) ExpectParsed(Parse(ParseActiveXLine, c.line), c.expected, c.line);
}

// Fewer than three fields reject the line without a message, and the verdict takes the first
// character of its field.
TEST(IEButtonLine, ThreeFieldsOthersIgnored) {
  const LineCase cases[] = {
      {"Button\tX\tid", {true, "{id}", 'X', "Button", "", ""}},
      {"Button\tXL\tid\tmore\tfields", {true, "{id}", 'X', "Button", "", ""}},
      {"Button\tX", {false, "", '\0', "", "", ""}},
      {"", {false, "", '\0', "", "", ""}},
  };
  for (const LineCase& c : cases) ExpectParsed(Parse(ParseIEButtonLine, c.line), c.expected, c.line);
}

// A non-empty line with fewer than four fields is rejected with its bare line number as the
// message. An empty line is rejected silently.
TEST(ServiceLine, FourFieldsOrTheLineNumber) {
  const LineCase cases[] = {
      {"Svc OtherSvc\tX\tsvc.exe\tBad service", {true, "svc.exe", 'X', "Bad service", "Svc OtherSvc", ""}},
      {"Svc\tLX\tSvc.EXE\td\tmore", {true, "Svc.EXE", 'L', "d", "Svc", ""}},  // the key keeps its case
      {"Svc\tX\tsvc.exe", {false, "", '\0', "", "", "7"}},
      {"  ", {false, "", '\0', "", "", "7"}},
      {"", {false, "", '\0', "", "", ""}},
  };
  for (const LineCase& c : cases) ExpectParsed(Parse(ParseServiceLine, c.line), c.expected, c.line);
}

class Lookups : public TScratchDirTest {
protected:
  // Each test gets a fresh scratch folder from TScratchDirTest, so the fixed file name "db" does
  // not clash between tests.
  template <typename DB>
  void Load(DB& db, const std::vector<std::string>& lines) {
    WriteContainer("db", JoinLines(lines), "1");
    db.LoadFromFile("db");
  }
};

// Line numbers are zero-based and count empty lines: the startup line with an empty name is at
// index 2, and the short service line is at index 1. The startup line at index 3 loses its empty
// name and has only three fields left, so it is skipped silently.
TEST_F(Lookups, LoadingShowsTheMessagesOfStartupAndServiceLines) {
  TMessageCollector collector;
  TStartupDB startup;
  Load(startup, {"Run\tX\ta.exe\td", "", "\tX\ta.exe\ttext\tmore", "\tX\ta.exe\ttext", "Run\tX\tb.exe\td"});
  EXPECT_EQ(startup.Count(), 2);
  TServiceDB services;
  Load(services, {"S\tX\ts.exe\td", "S\tX", "", "S\tL\tt.exe\td"});
  EXPECT_EQ(services.Count(), 2);
  EXPECT_EQ(collector.messages, (std::vector<std::string>{"2, \tX\ta.exe\ttext\tmore", "1"}));
}

// FindItem goes through the records in load order and returns the first whose key occurs in the
// text, comparing case. "{1}" is found in "a{12}b{1}", and its record precedes "{12}", so 'U'
// wins.
TEST_F(Lookups, FindItemFindsTheFirstKeyOccurringInTheText) {
  TBHODB db;
  const std::string id = kClassId;
  std::string lower = id;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Load(db, {"X " + lower + "  lower case", "X " + id + "  first", "L " + id + "  second", "U 1", "N 12"});
  struct Case { std::string text; char verdict; const char* description; };
  const Case cases[] = {
      {"{" + id + "}", 'X', "first"},                // the earlier of two equal keys
      {"prefix {" + id + "} suffix", 'X', "first"},  // the key occurs in a longer text
      {"{" + lower + "}", 'X', "lower case"},
      {"{" + id.substr(0, 35) + "}", 0, nullptr},    // upper and lower case differ
      {"a{12}b{1}", 'U', ""},                        // keys {1} and {12}: the earlier record wins
      {"x{12}", 'N', ""},                            // "{1}" does not occur in it
      {"{1}", 'U', ""},
      {"", 0, nullptr},
  };
  for (const Case& c : cases) {
    const PVirusItem item = db.FindItem(c.text);
    if (c.description == nullptr) {
      EXPECT_EQ(item, nullptr) << c.text;
    } else {
      ASSERT_NE(item, nullptr) << c.text;
      EXPECT_EQ(item->Description(), c.description) << c.text;
      EXPECT_EQ(item->Verdict, c.verdict) << c.text;
    }
  }
}

// The file name must equal the record's lower-cased key. The entry name matches when either name
// contains the other: "Upd" lies inside "Updater", and "MyUpdaterTool" contains it. Record four's
// key becomes "u.exe" at load.
TEST_F(Lookups, StartupFindItemsMatchesTheFileExactlyAndTheNameEitherWay) {
  TStartupDB db;
  Load(db, {"Upd\tX\tu.exe\tone", "MyUpdaterTool\tL\tu.exe\ttwo", "Other\tX\tu.exe\tthree",
            "Updater\tY\tU.EXE\tfour", "Updater\tN\tuu.exe\tfive"});
  struct Case { std::string_view entryName, fileName; std::vector<std::string> descriptions; };
  const Case cases[] = {
      {"Updater", "u.exe", {"one", "two", "four"}},  // record names in it, or containing it
      {"Other", "u.exe", {"three"}},
      {"Updater", "U.EXE", {}},                       // keys are lower case: the caller lower-cases
      {"", "u.exe", {}},
      {"Upd", "u", {}},
      {"Nothing", "u.exe", {}},
  };
  for (const Case& c : cases) {
    // Starting with one null entry shows that FindItems leaves only its matches in the array.
    TArrViruses items{nullptr};
    const int count = db.FindItems(c.entryName, c.fileName, items);
    std::vector<std::string> got;
    for (const PVirusItem item : items) got.push_back(std::string(item->Description()));
    EXPECT_EQ(count, static_cast<int>(c.descriptions.size())) << c.entryName;
    EXPECT_EQ(got, c.descriptions) << c.entryName;
  }
}

// Keys must be equal, braces and case included, so "{idx}", "{ID}" and bare "id" miss. The empty
// array after the "{ID}" miss shows that each call resets the output.
TEST_F(Lookups, ActiveXFindItemsReturnsEveryEqualKeyInListOrder) {
  TActiveXDB db;
  Load(db, {"a\tX\tid", "no id\tX", "b\tL\tid", "c\tL\tidx", "d\tO\tid\t1\t2"});
  TArrViruses items;
  ASSERT_EQ(db.FindItems("{id}", items), 3);
  EXPECT_EQ(items[0]->Description(), "a");
  EXPECT_EQ(items[1]->Description(), "b");
  EXPECT_EQ(items[2]->Description(), "d (1 2)");
  EXPECT_EQ(db.FindItems("{ID}", items), 0);
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(db.FindItems("id", items), 0);
}

// The first record in load order wins when its key begins with the file name and its entry name
// contains the service name, comparing case. For "svc" and "Svc", the first record already
// qualifies, because "OtherSvc" contains "Svc".
TEST_F(Lookups, FindServiceWantsTheKeyToBeginWithTheFileName) {
  TServiceDB db;
  Load(db, {"OtherSvc\tX\tsvc.exe\twrong name", "MySvc\tX\tmysvc.exe\tnot a prefix",
            "MySvc Svc2\tO\tsvc.exe.old\tprefix", "MySvc\tL\tsvc.exe\tlater"});
  struct Case { std::string_view fileName, serviceName; const char* description; };
  const Case cases[] = {
      {"svc.exe", "MySvc", "prefix"},      // svc.exe.old begins with it; mysvc.exe does not
      {"svc.exe", "Svc2", "prefix"},
      {"svc.exe", "OtherSvc", "wrong name"},
      {"svc", "Svc", "wrong name"},        // the first record whose key has the prefix and name
      {"mysvc.exe", "MySvc", "not a prefix"},
      {"svc.exe", "mysvc", nullptr},
      {"", "MySvc", nullptr},
      {"svc.exe", "", nullptr},
  };
  for (const Case& c : cases) {
    const PVirusItem item = db.FindService(c.fileName, c.serviceName);
    if (c.description == nullptr) {
      EXPECT_EQ(item, nullptr) << c.fileName << " " << c.serviceName;
    } else {
      ASSERT_NE(item, nullptr) << c.fileName << " " << c.serviceName;
      EXPECT_EQ(item->Description(), c.description) << c.fileName << " " << c.serviceName;
    }
  }
}

// The line "short" has one field and is refused, so two records remain, and the earlier of the two
// equal keys is returned.
TEST_F(Lookups, IEButtonsAreFoundByOccurrenceLikeHelperObjects) {
  TIEButtonDB db;
  Load(db, {"Button\tX\tid", "short", "Second\tL\tid"});
  EXPECT_EQ(db.Count(), 2);
  ASSERT_NE(db.FindItem("{id}"), nullptr);
  EXPECT_EQ(db.FindItem("{id}")->Description(), "Button");
}
