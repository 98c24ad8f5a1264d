/*
 * Checks the HTML reader used for pages against its test cases. ParseHtml turns markup into a
 * THtmlDocument of styled runs plus a document-wide font; PlainText flattens that to text, and
 * HtmlToRtf renders it for the rich-text control, along with the positions of its links. The cases
 * cover text layout, nested styles, broken and hostile markup, size caps and RTF escaping, and
 * IsWebLink decides which hrefs may be opened.
 */
#include "widgets/uHtmlParse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "describe/uCommentsHtml.h"
#include "widgets/uHtmlRtf.h"

namespace {

// Parses and then flattens, so a case compares only the visible text and its line breaks, not the
// styles.
std::string Text(const std::string& html) { return PlainText(ParseHtml(html)); }

// The style of the run holding needle.
THtmlStyle StyleOf(const THtmlDocument& document, const std::string& needle) {
  // Returns the first run that contains the needle, so a needle must first appear in the run
  // meant; for example, "L" finds the "L" run before "LB".
  for (const THtmlRun& run : document.Runs)
    if (run.Text.find(needle) != std::string::npos) return run.Style;
  // On a miss the test fails, but a default style is still returned so that the caller's checks
  // can run and report too.
  ADD_FAILURE() << "no run holds " << needle;
  return {};
}

TEST(ParseHtml, TextAndLayout) {
  struct Case {
    const char* html;
    const char* text;
  };
  // Outside pre, whitespace collapses to one space and leading space is dropped: "  a \n\t b  "
  // gives "a b ". Inside pre, "\r\n" and a lone "\r" each make one break, but "\n\r" makes two,
  // and closing the pre adds one more.
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"  a \n\t b  ", "a b "},
      {"a<br>b<BR/>c", "a\nb\nc"},
      {"<p>one</p><p>two</p>", "one\n\ntwo\n\n"},
      {"x<h4>Head</h4>y", "x\n\nHead\n\ny"},
      {"<pre>a  b\r\n  c</pre>d", "a  b\n  c\nd"},
      {"<pre>a\rb\r\rc\n\rd</pre>", "a\nb\n\nc\n\nd\n"},
      {"a\rb\r\nc", "a b c"},
      {"<ul><li>a<li>b</ul><ol><li>x</li><li>y</li></ol>", "  - a\n  - b\n  1. x\n  2. y\n"},
      {"<table><tr><td>a</td><td>b</td></tr><tr><td>c<td>d</table>", "a\tb\nc\td\n"},
      {"&lt;b&gt; &amp; &quot;q&quot; &#65;&#x42; &unknown; & a&nbsp;&nbsp;b", "<b> & \"q\" AB &unknown; & a  b"},
      // Text is UTF-8: a character number becomes its UTF-8 bytes; controls,
      // surrogates and numbers beyond Unicode cannot be shown as themselves.
      {"&#8364; &#0; &#233;&#x1F600; &#xD800; &#1114112;",
       "\xE2\x82\xAC ? \xC3\xA9\xF0\x9F\x98\x80 ? ?"},
      {"a < b > c", "a < b > c"},
      {"<!-- hidden <b>x</b> -->shown<!DOCTYPE html>", "shown"},
      {"<blink>kept</blink> <custom-tag a=1>also</custom-tag>", "kept also"},
      // The page frame: the style sheet is not shown, the heading is.
      {"<HTML><HEAD><style type=\"text/css\">BODY {font-family: Verdana;}</style><title>T</title></HEAD>"
       "<BODY>body</BODY></HTML>",
       "body"},
  };
  // The markup is printed with a failure so the failing case can be told apart.
  for (const Case& c : cases) EXPECT_EQ(Text(c.html), c.text) << c.html;
}

TEST(ParseHtml, StylesNestAndClose) {
  const THtmlDocument d = ParseHtml(
      "<b>B<i>BI<u>BIU</u></i></b>N<font color=#085DBC face=\"Arial, sans\" size=5>F</font>"
      "<font color=red size=-1>R</font><h1>H</h1><a href=\"http://x.org/?a=1&amp;b=2\">L<b>LB</b></a><pre>P</pre>");
  // BIU inherits all three styles from the tags around it.
  EXPECT_TRUE(StyleOf(d, "BIU").Bold && StyleOf(d, "BIU").Italic && StyleOf(d, "BIU").Underline);
  EXPECT_FALSE(StyleOf(d, "N").Bold);
  EXPECT_EQ(StyleOf(d, "F").Color, 0x085DBC);
  // Only the first name of a face list is kept.
  EXPECT_EQ(StyleOf(d, "F").Face, "Arial");
  // In these cases font size 5 gives 18 pt, size -1 gives 10 pt and h1 gives 24 pt bold.
  EXPECT_EQ(StyleOf(d, "F").SizePt, 18);
  EXPECT_EQ(StyleOf(d, "R").Color, 0xFF0000);
  EXPECT_EQ(StyleOf(d, "R").SizePt, 10);
  EXPECT_TRUE(StyleOf(d, "H").Bold);
  EXPECT_EQ(StyleOf(d, "H").SizePt, 24);
  // &amp; in the href is decoded, and the href carries over to the bold run nested inside the
  // link.
  EXPECT_EQ(StyleOf(d, "L").Href, "http://x.org/?a=1&b=2");
  EXPECT_EQ(StyleOf(d, "LB").Href, "http://x.org/?a=1&b=2");
  EXPECT_TRUE(StyleOf(d, "LB").Bold);
  EXPECT_TRUE(StyleOf(d, "P").Monospace);
}

TEST(ParseHtml, PageFrameSetsTheDocumentFont) {
  // The full comments page has a style sheet, which sets the document's face and size rather than
  // the style of any single run.
  const THtmlDocument d = ParseHtml(MakeCommentsHtml("see http://x.org/ now", "a.exe"));
  EXPECT_EQ(d.Face, "Verdana");
  EXPECT_EQ(d.SizePt, 8);
  EXPECT_EQ(StyleOf(d, "About a.exe:").Color, 0x085DBC);
  EXPECT_TRUE(StyleOf(d, "About a.exe:").Bold);
  EXPECT_EQ(StyleOf(d, "link").Href, "HttP://x.org/ ");
  EXPECT_EQ(StyleOf(d, "Read on-line").Href, "http://www.google.com/search?q=a.exe");
  EXPECT_EQ(PlainText(d), "About a.exe:\n\nsee [link] now\nRead on-line about \"a.exe\" item...");
}

TEST(ParseHtml, UnclosedAndMisnestedMarkup) {
  struct Case {
    const char* html;
    const char* text;
  };
  const Case cases[] = {
      {"<b>never closed", "never closed"},
      {"<b><i>x</b>y</i>z", "xyz"},
      {"a<b", "a"},  // a tag without its '>' is dropped with the rest
      {"a<a href=\"x>b", "a"},
      {"</b></p>close only", "close only"},
      {"<script>unterminated", ""},
      {"<p>a<p>b", "a\n\nb"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.html), c.text) << c.html;
  // Closing b also closes the i opened inside it, so y gets neither style.
  const THtmlDocument d = ParseHtml("<b><i>x</b>y");
  EXPECT_FALSE(StyleOf(d, "y").Bold);
  EXPECT_FALSE(StyleOf(d, "y").Italic);  // closing b closed the i opened inside it
}

// Pages show text from the inspected system and from downloaded databases.
TEST(ParseHtml, HostileMarkupIsShownOrDroppedNeverRun) {
  struct Case {
    const char* html;
    const char* text;
  };
  // Script, style and iframe contents are dropped, event attributes are ignored, and escaped
  // markup is shown as plain text.
  const Case cases[] = {
      {"a<script>alert('x')</script>b", "ab"},
      {"a<SCRIPT type=x>document.write('<b>')</ScRiPt >b", "ab"},
      {"<style>body{display:none}</style>shown", "shown"},
      {"<img src=x onerror=\"alert(1)\">t<b onmouseover=alert(1)>u</b>", "tu"},
      {"<iframe src=\"http://evil\">inner</iframe>after", "after"},
      {"&lt;script&gt;alert(1)&lt;/script&gt;", "<script>alert(1)</script>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.html), c.text) << c.html;

  const THtmlDocument d = ParseHtml("<a href=\"javascript:alert(1)\">js</a><a href='file:///c:/x'>f</a>"
                                    "<a href=\"  http://x\">sp</a><a href=\"HTTPS://ok\">ok</a><a>none</a>");
  // The parser keeps any href exactly as written; whether it may be opened is left to IsWebLink.
  EXPECT_EQ(StyleOf(d, "js").Href, "javascript:alert(1)");
  EXPECT_TRUE(StyleOf(d, "none").Href.empty());
  struct LinkCase {
    const char* href;
    bool opened;
  };
  const LinkCase links[] = {{"http://x", true},       {"https://x", true},    {"HttP://x ", true},
                            {"javascript:alert(1)", false}, {"file:///c:/x", false}, {"  http://x", false},
                            {"http:/x", false},       {"", false},            {"data:text/html,x", false},
                            {"ftp://x", false}};
  for (const LinkCase& l : links) EXPECT_EQ(IsWebLink(l.href), l.opened) << l.href;
}

TEST(ParseHtml, CapsHoldOnHugeInput) {
  std::string bold;
  // About 3.5 million "<b>" tags, roughly 10 MiB: parsing must stop at the cap, set Truncated and
  // finish within ten seconds.
  for (int i = 0; i < 10 * 1024 * 1024 / 3; ++i) bold += "<b>";
  bold += "end";
  const auto start = std::chrono::steady_clock::now();
  const THtmlDocument d = ParseHtml(bold);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(d.Truncated);
  EXPECT_TRUE(d.Runs.empty());  // the text lies past the cap
  EXPECT_LT(seconds, 10.0);

  std::string nested;
  // Nesting deeper than kMaxHtmlNesting still keeps the text and does not count as truncation.
  for (std::size_t i = 0; i < kMaxHtmlNesting + 10; ++i) nested += "<i>";
  nested += "deep";
  EXPECT_EQ(Text(nested), "deep");
  EXPECT_FALSE(ParseHtml(nested).Truncated);

  const std::string longHref = "<a href=\"http://" + std::string(kMaxHrefLength * 2, 'x') + "\">l</a>";
  // An over-long href is cut to exactly kMaxHrefLength characters.
  EXPECT_EQ(ParseHtml(longHref).Runs.at(0).Style.Href.size(), kMaxHrefLength);
}

TEST(HtmlToRtf, EscapesTextAndCountsLinkPositions) {
  const THtmlDocument d = ParseHtml(
      "<style>BODY {font-family: Verdana; font-size: 8pt;}</style>a{b}\\c<br>\xc3\xa9<a href=\"http://x\">link</a>"
      "<font color=#FF0000 face=\"Evil}\\font;\">r</font><a href=\"https://y\">y<b>z</b></a>");
  const THtmlRtf rtf = HtmlToRtf(d);
  // The header's font table puts the document face from the style sheet first, as f0.
  EXPECT_EQ(rtf.Rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0\\fnil\\fcharset1 Verdana;}", 0), 0u);
  // The font-tag face loses its "}", "\" and ";", so it cannot break out of the font table.
  EXPECT_NE(rtf.Rtf.find("{\\f1\\fnil\\fcharset1 Evilfont;}"), std::string::npos);
  EXPECT_NE(rtf.Rtf.find("{\\colortbl;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}"), std::string::npos);
  EXPECT_NE(rtf.Rtf.find("a\\{b\\}\\\\c\\par\n\\u233?"), std::string::npos);
  // The style sheet's 8pt becomes \fs16, since RTF counts font sizes in half-points.
  EXPECT_NE(rtf.Rtf.find("\\fs16"), std::string::npos);
  // "a{b}\c" 6, break 1, "é" 1: the link starts at 8; "r" at 12; "yz" at 13.
  ASSERT_EQ(rtf.Links.size(), 2u);
  EXPECT_EQ(rtf.Links[0].First, 8);
  // Last is one past the link's end: "link" starts at 8, so Last is 12; "yz" spans 13 to 15.
  EXPECT_EQ(rtf.Links[0].Last, 12);
  EXPECT_EQ(rtf.Links[0].Href, "http://x");
  EXPECT_EQ(rtf.Links[1].First, 13);
  EXPECT_EQ(rtf.Links[1].Last, 15);

  // The control counts UTF-16 units: a CJK character is one position, an emoji
  // (a surrogate pair) two, a byte that is not UTF-8 one replacement character.
  struct TCase {
    const char* text;
    const char* escaped;
    std::int32_t linkStart;
  };
  // Units above 32767 are written as signed 16-bit numbers: the emoji's pair 0xD83D 0xDE00 gives
  // -10179 and -8704, and the replacement U+FFFD gives -3.
  const TCase cases[] = {
      {"\xE4\xB8\xADx", "\\u20013?x", 2},
      {"\xF0\x9F\x98\x80x", "\\u-10179?\\u-8704?x", 3},
      {"\xD0\x98\xFFx", "\\u1048?\\u-3?x", 3},
  };
  for (const TCase& c : cases) {
    THtmlDocument doc;
    // A plain run followed by a link run, so the link starts at the count of UTF-16 units in
    // c.text.
    doc.Runs.push_back({c.text, {}});
    THtmlStyle link;
    link.Href = "http://z";
    doc.Runs.push_back({"L", link});
    const THtmlRtf counted = HtmlToRtf(doc);
    EXPECT_NE(counted.Rtf.find(c.escaped), std::string::npos) << c.escaped;
    ASSERT_EQ(counted.Links.size(), 1u);
    EXPECT_EQ(counted.Links[0].First, c.linkStart) << c.escaped;
  }
}

}  // namespace
