// What an update run accepts from a server: names, lists, announcements, and
// how server texts reach the HTML log.
#include "update/uUpdateRules.h"

#include <gtest/gtest.h>

#include <string>

#include "http/uWebAddress.h"

namespace {

// Each case asks IsPlainUpdateFileName about one name. A name passes only as a stem of 1 to 96
// characters plus .db1 to .db5 in either case. Separators, drive prefixes, stream colons, spaces
// at either end, a trailing dot, wildcards, quotes, angle brackets, pipes, tabs, an embedded NUL
// and non-ASCII bytes all fail it. Device stems are matched whole, even before a further dot as in
// nul.x, so CON, COM1 and LPT9 fail while CONSOLE and COM10 pass.
TEST(UpdateRules, OnlyPlainUpdateFileNamesAreAccepted) {
  struct Case {
    std::string name;
    bool accepted;
  };
  // The seven-character length keeps the NUL inside the string, where a plain literal would cut
  // the name at "a".
  const Case cases[] = {
      {"a.db1", true},
      {"startup-46100.db1", true},
      {"B_2.DB5", true},
      {"x.y.db3", true},
      {"svc.db4", true},
      {std::string(96, 'n') + ".db2", true},   // exactly the longest name
      {std::string(97, 'n') + ".db2", false},  // one longer
      {"", false},
      {".db1", false},
      {"..\\..\\x.exe", false},
      {"..\\..\\x.db1", false},
      {"../x.db1", false},
      {"a/b.db1", false},
      {"a\\b.db1", false},
      {"C:\\x.db1", false},
      {"C:x.db1", false},
      {"a.db1:stream", false},
      {"a.db1::$DATA", false},
      {"CON.db1", false},
      {"con.db1", false},
      {"NUL.db2", false},
      {"nul.x.db2", false},
      {"COM1.db3", false},
      {"lpt9.db4", false},
      {"AUX.db5", false},
      {"PRN.db1", false},
      {"CONOUT$.db1", false},
      {"CONSOLE.db1", true},  // only the device names themselves
      {"COM10.db1", true},
      {"a.db6", false},
      {"a.nb1", false},  // a database file itself, never an update
      {"a.db0", false},
      {"a.db", false},
      {"a.exe", false},
      {"a.db1.exe", false},
      {"a.db1 ", false},
      {" a.db1", false},
      {"a .db1", false},
      {"a.db1.", false},
      {"a\t.db1", false},
      {"a*.db1", false},
      {"a?.db1", false},
      {"a\".db1", false},
      {"a<b>.db1", false},
      {"a|b.db1", false},
      {std::string("a\0b.db1", 7), false},
      {"\xE4.db1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainUpdateFileName(c.name), c.accepted) << "name: " << c.name;
}

// Lines may end in CRLF, a lone LF or a lone CR. Blank and whitespace-only lines vanish. Refused
// names go to rejected and accepted ones to files, each keeping the body's order.
TEST(UpdateRules, ListKeepsOrderSkipsBlanksAndRefusesTheRest) {
  const TUpdateList list = ParseUpdateList("a.db1\r\n\r\n  \r\n..\\..\\x.exe\nb.db2\rCON.db1\r\nc.db5");
  EXPECT_EQ(list.files, (std::vector<std::string>{"a.db1", "b.db2", "c.db5"}));
  EXPECT_EQ(list.rejected, (std::vector<std::string>{"..\\..\\x.exe", "CON.db1"}));
}

TEST(UpdateRules, BlankAnswersMeanNoUpdates) {
  // A body of only line ends and whitespace yields an empty list, with nothing in rejected either.
  for (const char* body : {"", "\r\n", " \r\n\t\r\n", "\n\n\n"}) EXPECT_TRUE(ParseUpdateList(body).empty()) << body;
}

// Each repeated line is 14 bytes ("abcdefgh.db1" plus CRLF), and the body is built to twice the
// cap. If reading stops at kMaxUpdateListBytes, at most cap/14 whole names fit, and the + 1 allows
// for one line cut at the edge.
TEST(UpdateRules, AHugeListIsReadOnlyUpToItsCap) {
  std::string body;
  while (body.size() < 2 * kMaxUpdateListBytes) body += "abcdefgh.db1\r\n";
  const TUpdateList list = ParseUpdateList(body);
  EXPECT_LE(list.files.size(), kMaxUpdateListBytes / 14 + 1);
}

TEST(UpdateRules, AnnouncementsHaveExactlyFiveLines) {
  struct Case {
    std::string body;
    bool announced;
    std::string version;
  };
  const Case cases[] = {
      {"1501\r\n2008-07-15\r\nx\r\nhttp://e.org/nb.exe\r\ny", true, "1.5.0.1"},
      {"1501\r\n2008-07-15\r\nx\r\nhttp://e.org/nb.exe\r\ny\r\n", true, "1.5.0.1"},  // final line end
      {"1501\n2008-07-15\nx\nhttp://e.org/nb.exe\ny\n", true, "1.5.0.1"},
      {"15\r\nd\r\n\r\nhttp://e.org/\r\n\r\n", true, "15"},  // short first line shown whole
      {"15012\r\nd\r\n\r\nhttp://e.org/\r\n\r\n", true, "1.5.0.1"},
      {"1501\r\n2008-07-15\r\nx\r\nhttp://e.org/nb.exe", false, ""},               // four
      {"1501\r\n2008-07-15\r\nx\r\nhttp://e.org/nb.exe\r\ny\r\nz", false, ""},     // six
      {"1501\r\n2008-07-15\r\nx\r\nhttp://e.org/nb.exe\r\ny\r\n\r\n", false, ""},  // six, the last empty
      {"", false, ""},
  };
  for (const Case& c : cases) {
    const auto announcement = ParseAnnouncement(c.body);
    ASSERT_EQ(announcement.has_value(), c.announced) << c.body;
    if (announcement) {
      EXPECT_EQ(announcement->version, c.version);
    }
  }
  // The arrow is used without a check because the same body was already asserted to parse in the
  // loop; lines two and four become releaseDate and address.
  const auto a = ParseAnnouncement("1501\r\n2008-07-15\r\nx\r\nhttp://e.org/nb.exe\r\ny");
  EXPECT_EQ(a->releaseDate, "2008-07-15");
  EXPECT_EQ(a->address, "http://e.org/nb.exe");
}

// Only an http or https scheme, in any letter case, followed by // and a host counts. A space,
// quotation mark or line break anywhere refuses the text, and so does leading whitespace, because
// an accepted address becomes an href in the log.
TEST(UpdateRules, OnlyHttpAndHttpsAddressesAreWebAddresses) {
  struct Case {
    const char* text;
    bool web;
  };
  const Case cases[] = {
      {"http://www.example.org/nb.exe", true},
      {"HTTPS://example.org", true},
      {"http://127.0.0.1:8080/updates/a.db1?x=1", true},
      {"file:///C:/Windows/system32/calc.exe", false},
      {"file://server/share/x.exe", false},
      {"C:\\Windows\\system32\\calc.exe", false},
      {"\\\\server\\share\\x.exe", false},
      {"calc.exe", false},
      {"javascript:alert(1)", false},
      {"mailto:a@b", false},
      {"http://", false},
      {"http:///etc/passwd", false},
      {"http:\\\\host\\x", false},
      {" http://example.org", false},
      {"http://example.org/a b", false},
      {"http://example.org/\"onclick", false},
      {"http://example.org/\r\nx", false},
      {"ftp://example.org/", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWebAddress(c.text), c.web) << c.text;
}

// Every log helper wraps its text in fixed bold font markup and escapes <, >, & and " in the
// server's part, so markup sent by a server shows as text.
TEST(UpdateRules, ServerTextsShowAsTextInTheLog) {
  const std::string hostile = "<script>alert(1)</script>&\"";
  const std::string escaped = "&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;";
  EXPECT_EQ(LogFileSaved(hostile), "<br><b><font color=#0067CE>" + escaped + "</font></b>");
  EXPECT_EQ(LogFileRefused("<b>x"), "<br><b><font color=red>Not an update file name, skipped: &lt;b&gt;x</font></b>");
  EXPECT_EQ(LogError(404, "<i>Not Found</i>"), "<br><b><font color=red>Error 404 : &lt;i&gt;Not Found&lt;/i&gt;</font></b>");

  // The braces fill version, releaseDate and address in that order. The first line opens the bold
  // font and the third closes it.
  TAnnouncement a{"1.5.0.1", "<img src=x>", "http://e.org/\"><script>"};
  const auto lines = LogAnnouncement(a);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "<br><b><font color=green>New version has been found: Nettlebane 1.5.0.1");
  EXPECT_EQ(lines[1], "Released: &lt;img src=x&gt;");
  // Not a web address (it holds a quotation mark): shown as text, no link.
  EXPECT_EQ(lines[2], "Link for download: http://e.org/&quot;&gt;&lt;script&gt;</font></b>");

  // A web address is written twice, as the href and as the link text, with & escaped in both.
  a.address = "http://e.org/nb.exe?a=1&b=2";
  EXPECT_EQ(LogAnnouncement(a)[2],
            "Link for download: <a href=\"http://e.org/nb.exe?a=1&amp;b=2\">http://e.org/nb.exe?a=1&amp;b=2</a>"
            "</font></b>");
  a.address = "file:///C:/x.exe";
  EXPECT_EQ(LogAnnouncement(a)[2], "Link for download: file:///C:/x.exe</font></b>");
}

// UpdateLogPage follows each fragment with <br> and CRLF inside the BODY. UpdateLogPlainText turns
// a leading <br> into a newline, drops the tags and reverses the entity escapes.
TEST(UpdateRules, PageAndPlainText) {
  const std::string page = UpdateLogPage({"Checking new version...", LogLatestVersion()});
  EXPECT_NE(page.find("<BODY>Checking new version...<br>\r\n<br><b><font color=#0067CE>You have latest "
                      "version.</font></b><br>\r\n</BODY></HTML>"),
            std::string::npos);
  EXPECT_EQ(UpdateLogPlainText(LogFileSaved("a&b<c>.db1")), "\na&b<c>.db1");
  EXPECT_EQ(UpdateLogPlainText(LogError(404, "Not Found")), "\nError 404 : Not Found");
  EXPECT_EQ(UpdateLogPlainText("Checking new version..."), "Checking new version...");
}

}  // namespace
