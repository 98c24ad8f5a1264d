#include "describe/uCommentsHtml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kPrefix(kPagePrefix);
const std::string kSuffix(kPageSuffix);
const std::string kUntitled = "<font color=#085DBC><h4>About Item:</h4></font>";

std::string Link(const std::string& tail) {
  return " [<a href=\"HttP://" + tail + "\" target=_blank>link</a>] ";
}

// The body between the untitled heading and the frame's suffix.
std::string Body(const std::string& comments) {
  const std::string page = MakeCommentsHtml(comments, "");
  const std::string head = kPrefix + kUntitled;
  EXPECT_EQ(page.compare(0, head.size(), head), 0) << page;
  EXPECT_EQ(page.compare(page.size() - kSuffix.size(), kSuffix.size(), kSuffix), 0) << page;
  return page.substr(head.size(), page.size() - head.size() - kSuffix.size());
}

TEST(MakeCommentsHtml, NoInfoPageIsFrameHeadingAndText) {
  EXPECT_EQ(MakeCommentsHtml("no info", ""), kPrefix + kUntitled + "no info" + kSuffix);
  EXPECT_EQ(kPrefix,
            "<HTML><HEAD><style type=\"text/css\">BODY, TD, TR, P, UL, OL, LI, INPUT, SELECT, DL, DD, DT, FONT "
            "{font-family: Verdana; font-size: 8pt;}</style></HEAD><BODY>");
}

TEST(MakeCommentsHtml, CommentsTransformations) {
  struct Case {
    const char* comments;
    std::string body;
  };
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      // An address followed by a blank: the blank ends the link target; the blank
      // before it stays, so two blanks precede the bracket.
      {"see http://x.com/a more", "see " + Link("x.com/a ") + "more"},
      // At the very end: no blank in the target.
      {"see http://x.com", "see " + Link("x.com")},
      // At the start, or after a double quote: unchanged.
      {"http://x.com/a b", "http://x.com/a b"},
      {"<a href=\"http://x.com\">x</a>", "<a href=\"http://x.com\">x</a>"},
      // Capital scheme and the secure scheme are not converted.
      {"a HTTP://x.com b https://y.com c", "a HTTP://x.com b https://y.com c"},
      // Several in a row, after a marked one that stays as it was.
      {"http://m.org a http://b.org c http://c.org",
       "http://m.org a " + Link("b.org ") + "c " + Link("c.org")},
      {"x http://a.org http://b.org ", "x " + Link("a.org ") + Link("b.org ")},
      // Directly after a non-blank, non-quote character.
      {"(http://p.org) q", "(" + Link("p.org) ") + "q"},
      // An address inside an address is converted again once the outer one is.
      {"x http://http://y.org z", "x  [<a href=\"HttP://" + Link("y.org ") + "\" target=_blank>link</a>] z"},
      // Only a backslash before an apostrophe disappears.
      {"it\\'s a\\b c\\", "it's a\\b c\\"},
      {"\\\\'", "\\'"},
      // Unescaping comes first, so an address can follow an unescaped quote-less apostrophe.
      {"\\'http://q.org", "'" + Link("q.org")},
      // Stored descriptions are markup and stay markup.
      {"<b>bold</b> & <i>x</i>", "<b>bold</b> & <i>x</i>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Body(c.comments), c.body) << c.comments;
}

TEST(MakeCommentsHtml, TitledPageHasHeadingAndSearchLine) {
  EXPECT_EQ(MakeCommentsHtml("text", "evil.exe"),
            kPrefix + "<font color=#085DBC><h4>About evil.exe:</h4></font>text" +
                "<br><a target=_blank href=\"http://www.google.com/search?q=evil.exe\">Read on-line</a> about "
                "\"evil.exe\" item..." +
                kSuffix);
}

// The title comes from the scanned system: it must not become markup, nor leave
// the attribute it is put in, nor change the search address's query.
TEST(MakeCommentsHtml, HostileTitleIsEscapedAndEncoded) {
  const std::string page = MakeCommentsHtml("c", "a b<script>&\"x\".exe");
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("<h4>About a b&lt;script&gt;&amp;&quot;x&quot;.exe:</h4>"), std::string::npos);
  EXPECT_NE(page.find("href=\"http://www.google.com/search?q=a%20b%3Cscript%3E%26%22x%22.exe\">"),
            std::string::npos);
  EXPECT_NE(page.find("about \"a b&lt;script&gt;&amp;&quot;x&quot;.exe\" item..."), std::string::npos);
}

TEST(MakeCommentsHtml, EscapingHelpers) {
  EXPECT_EQ(HtmlEscape("<a href=\"x\">&'</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;'&lt;/a&gt;");
  EXPECT_EQ(PercentEncode("Az09-_.~ /?&=#%\x80\xff"), "Az09-_.~%20%2F%3F%26%3D%23%25%80%FF");
}

}  // namespace
