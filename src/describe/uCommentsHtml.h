#pragma once
// The HTML page of an item's comments, and the page frame every page the program
// composes as a whole document shares (the update log uses it too).
#include <string>
#include <string_view>

// One line, no breaks: Verdana at 8 points for text, cells, lists, forms and fonts.
inline constexpr std::string_view kPagePrefix =
    "<HTML><HEAD><style type=\"text/css\">BODY, TD, TR, P, UL, OL, LI, INPUT, SELECT, DL, DD, DT, "
    "FONT {font-family: Verdana; font-size: 8pt;}</style></HEAD><BODY>";
inline constexpr std::string_view kPageSuffix = "</BODY></HTML>";

// A search engine's result page; the encoded title is appended directly.
inline constexpr std::string_view kWebSearchAddress = "http://www.google.com/search?q=";

// The comments (an HTML fragment, kept as markup: stored descriptions rely on it)
// with bare "http://" addresses turned into links, under an "About" heading for the
// title, with a web-search line for a non-empty title, inside the page frame.
// The title comes from the inspected system: it is escaped where it shows as text
// and percent-encoded in the search address. Never fails.
std::string MakeCommentsHtml(std::string_view comments, std::string_view title);

// <, >, & and " as character references: text that must show as written.
std::string HtmlEscape(std::string_view text);
// Every byte except letters, digits and - _ . ~ as %XX, for a query value.
std::string PercentEncode(std::string_view text);
