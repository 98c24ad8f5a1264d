#include "describe/uCommentsHtml.h"

#include "util/uText.h"

namespace {

constexpr std::string_view kBareScheme = "http://";
// The replacement spells the scheme so that the search for kBareScheme passes over it.
constexpr std::string_view kLinkBefore = " [<a href=\"HttP://";
constexpr std::string_view kLinkAfter = "\" target=_blank>link</a>] ";
constexpr std::string_view kHeadingBefore = "<font color=#085DBC><h4>About ";
constexpr std::string_view kHeadingAfter = ":</h4></font>";
constexpr std::string_view kHeadingUntitled = "<font color=#085DBC><h4>About Item:</h4></font>";
constexpr std::string_view kSearchBefore = "<br><a target=_blank href=\"";
constexpr std::string_view kSearchMiddle = "\">Read on-line</a> about \"";
constexpr std::string_view kSearchEnd = "\" item...";

std::string UnescapeApostrophes(std::string_view comments) {
  std::string text;
  text.reserve(comments.size());
  for (std::size_t i = 0; i < comments.size(); ++i) {
    if (comments[i] == '\\' && i + 1 < comments.size() && comments[i + 1] == '\'') continue;
    text += comments[i];
  }
  return text;
}

// Addresses at the very start or right after a double quote (an attribute value in
// existing markup) stay; every other "http://" up to and including the blank that
// ends it becomes a link. The search resumes where the replacement begins: an
// address may contain a further "http://", which is then converted in turn, and
// nothing before that point can change.
void LinkBareAddresses(std::string& text) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t p = text.find(kBareScheme, from);
    if (p == std::string::npos) return;
    if (p == 0 || text[p - 1] == '"') {
      from = p + 1;
      continue;
    }
    const std::size_t blank = text.find(' ', p + kBareScheme.size());
    const std::size_t end = blank == std::string::npos ? text.size() : blank + 1;
    const std::size_t tailStart = p + kBareScheme.size();
    std::string link;
    link.reserve(kLinkBefore.size() + (end - tailStart) + kLinkAfter.size());
    link.append(kLinkBefore).append(text, tailStart, end - tailStart).append(kLinkAfter);
    text.replace(p, end - p, link);
    from = p;
  }
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string PercentEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                            b == '-' || b == '_' || b == '.' || b == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      AppendHexPair(out, b);
    }
  }
  return out;
}

std::string MakeCommentsHtml(std::string_view comments, std::string_view title) {
  std::string text = UnescapeApostrophes(comments);
  LinkBareAddresses(text);

  std::string page;
  page.reserve(kPagePrefix.size() + text.size() + 4 * title.size() + 200);
  page.append(kPagePrefix);
  if (title.empty()) {
    page.append(kHeadingUntitled);
    page.append(text);
  } else {
    const std::string shown = HtmlEscape(title);
    page.append(kHeadingBefore).append(shown).append(kHeadingAfter);
    page.append(text);
    page.append(kSearchBefore).append(kWebSearchAddress).append(PercentEncode(title));
    page.append(kSearchMiddle).append(shown).append(kSearchEnd);
  }
  page.append(kPageSuffix);
  return page;
}
