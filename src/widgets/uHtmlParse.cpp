#include "widgets/uHtmlParse.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "util/uText.h"

namespace {

// Tag and attribute names longer than any the subset knows are read but not kept.
constexpr std::size_t kMaxNameLength = 16;
// A tag of the subset has a handful of attributes; the rest are never looked at.
constexpr std::size_t kMaxAttributes = 16;
// Longest entity name or number the subset knows (between '&' and ';').
constexpr std::size_t kMaxEntityLength = 8;
// <font size=1..7>, as browsers map them, in points.
constexpr std::array<int, 7> kFontSizePt = {8, 10, 12, 14, 18, 24, 36};
// <h1>..<h6>, in points.
constexpr std::array<int, 6> kHeadingPt = {24, 18, 14, 12, 10, 8};
constexpr std::int32_t kLinkColor = 0x0000FF;

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

struct TEntity {
  const char* name;
  char value;
};
constexpr TEntity kEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'},
                                 {"apos", '\''}, {"nbsp", ' '}};

// The character an entity at text[0] == '&' stands for, and its length; length 0
// when it is not one the subset knows (the '&' is then shown as written).
// Text is UTF-8: a character number above ASCII becomes its UTF-8 bytes.
std::string Utf8Of(unsigned long value) {
  std::string out;
  if (value < 0x80) {
    out += static_cast<char>(value);
  } else if (value < 0x800) {
    out += static_cast<char>(0xC0 | (value >> 6));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    out += static_cast<char>(0xE0 | (value >> 12));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (value >> 18));
    out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  }
  return out;
}

std::pair<std::string, std::size_t> ReadEntity(std::string_view text) {
  std::size_t end = 1;
  while (end < text.size() && end <= kMaxEntityLength + 1 && text[end] != ';') ++end;
  if (end >= text.size() || text[end] != ';') return {{}, 0};
  const std::string_view body = text.substr(1, end - 1);
  if (body.size() >= 2 && body[0] == '#') {
    unsigned long value = 0;
    const bool hex = LowerAsciiChar(body[1]) == 'x';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return {{}, 0};
    for (char c : digits) {
      const int v = hex ? HexDigitValue(c) : (IsDigit(c) ? c - '0' : -1);
      if (v < 0) return {{}, 0};
      value = value * (hex ? 16 : 10) + static_cast<unsigned long>(v);  // at most 7 digits: no overflow
    }
    // Controls, surrogates and numbers beyond Unicode cannot be shown as themselves.
    if (value == 160) return {" ", end + 1};
    if (value < 32 && value != '\t' && value != '\n') return {"?", end + 1};
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {"?", end + 1};
    return {Utf8Of(value), end + 1};
  }
  for (const TEntity& e : kEntities)
    if (body == e.name) return {std::string(1, e.value), end + 1};
  return {{}, 0};
}

std::string DecodeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      const auto [decoded, length] = ReadEntity(text.substr(i));
      if (length) {
        out += decoded;
        i += length;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

struct TNamedColor {
  const char* name;
  std::int32_t rgb;
};
constexpr TNamedColor kNamedColors[] = {
    {"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000},    {"green", 0x008000},
    {"blue", 0x0000FF},  {"navy", 0x000080},  {"maroon", 0x800000}, {"gray", 0x808080},
    {"grey", 0x808080},  {"silver", 0xC0C0C0}, {"purple", 0x800080}, {"olive", 0x808000},
    {"teal", 0x008080},  {"lime", 0x00FF00},  {"aqua", 0x00FFFF},   {"fuchsia", 0xFF00FF},
    {"yellow", 0xFFFF00}, {"orange", 0xFFA500},
};

// "#RRGGBB", "RRGGBB", "#RGB" or a colour name; kHtmlDefaultColor when unreadable.
std::int32_t ParseColor(std::string_view value) {
  std::string lower;
  for (char c : value)
    if (!IsSpace(c)) lower += LowerAsciiChar(c);
  for (const TNamedColor& named : kNamedColors)
    if (lower == named.name) return named.rgb;
  std::string_view digits = lower;
  if (!digits.empty() && digits[0] == '#') digits.remove_prefix(1);
  if (digits.size() != 6 && digits.size() != 3) return kHtmlDefaultColor;
  std::int32_t rgb = 0;
  for (char c : digits) {
    const int v = HexDigitValue(c);
    if (v < 0) return kHtmlDefaultColor;
    rgb = rgb * 16 + v;
    if (digits.size() == 3) rgb = rgb * 16 + v;
  }
  return rgb;
}

// <font size>: 1..7, or +n / -n relative to 3; 0 when unreadable.
int ParseFontSize(std::string_view value) {
  while (!value.empty() && IsSpace(value.front())) value.remove_prefix(1);
  if (value.empty()) return 0;
  int sign = 0;
  if (value[0] == '+' || value[0] == '-') {
    sign = value[0] == '+' ? 1 : -1;
    value.remove_prefix(1);
  }
  if (value.empty() || !IsDigit(value[0])) return 0;
  int n = value[0] - '0';
  if (sign) n = 3 + sign * n;
  n = std::clamp(n, 1, 7);
  return kFontSizePt[static_cast<std::size_t>(n - 1)];
}

struct TAttribute {
  std::string name;  // lower case, at most kMaxNameLength
  std::string_view value;
};

struct TTag {
  std::string name;  // lower case, at most kMaxNameLength; empty for a tag the subset cannot name
  bool closing = false;
  std::vector<TAttribute> attributes;

  std::string_view Attribute(std::string_view attributeName) const {
    for (const TAttribute& a : attributes)
      if (a.name == attributeName) return a.value;
    return {};
  }
  bool HasAttribute(std::string_view attributeName) const {
    return std::any_of(attributes.begin(), attributes.end(),
                       [&](const TAttribute& a) { return a.name == attributeName; });
  }
};

// Elements whose bodies are raw text that is never shown.
bool IsHiddenRawText(const std::string& name) {
  static constexpr const char* kHidden[] = {"script", "style", "title", "iframe", "noscript",
                                           "noembed", "noframes", "textarea", "xmp", "object",
                                           "applet"};
  return std::any_of(std::begin(kHidden), std::end(kHidden), [&](const char* h) { return name == h; });
}

// Elements that change the style or the layout and so live on the element stack.
bool IsContainer(const std::string& name) {
  static constexpr const char* kContainers[] = {
      "b",  "strong", "i",  "em", "u",  "ins", "font", "a",  "h1",    "h2",  "h3",   "h4", "h5",
      "h6", "pre",    "ul", "ol", "li", "p",   "table", "tr", "td",   "th",  "div",  "span",
      "center", "code", "tt", "small", "big", "blockquote", "dl", "dt", "dd", "body", "html", "head"};
  return std::any_of(std::begin(kContainers), std::end(kContainers), [&](const char* c) { return name == c; });
}

int HeadingLevel(const std::string& name) {
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') return name[1] - '0';
  return 0;
}

bool IsParagraphLike(const std::string& name) { return name == "p" || HeadingLevel(name) != 0; }

bool IsBlock(const std::string& name) {
  return IsParagraphLike(name) || name == "pre" || name == "ul" || name == "ol" || name == "li" ||
         name == "table" || name == "tr" || name == "div" || name == "center" || name == "blockquote" ||
         name == "dl" || name == "dt" || name == "dd" || name == "hr";
}

class TParser {
public:
  explicit TParser(std::string_view html) : in_(html) {}

  THtmlDocument Run() {
    if (in_.size() > kMaxHtmlDocumentBytes) {
      in_ = in_.substr(0, kMaxHtmlDocumentBytes);
      doc_.Truncated = true;
    }
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '<' && ReadMarkup()) continue;
      if (c == '&') {
        const auto [decoded, length] = ReadEntity(in_.substr(pos_));
        if (length) {
          // A non-breaking space stays a blank even where blanks collapse.
          if (in_.substr(pos_, length) == "&nbsp;" || in_.substr(pos_, length) == "&#160;")
            EmitRaw(' ');
          else
            for (const char b : decoded) EmitChar(b);
          pos_ += length;
          continue;
        }
      }
      EmitChar(c);
      ++pos_;
    }
    return std::move(doc_);
  }

private:
  struct TOpen {
    std::string name;
    THtmlStyle style;
    bool pre = false;
    bool ordered = false;
    int items = 0;  // list items seen (lists), cells seen (rows)
  };

  const THtmlStyle& Style() const { return stack_.empty() ? base_ : stack_.back().style; }
  bool InPre() const { return !stack_.empty() && stack_.back().pre; }

  // --- output ---

  void EmitRaw(char c) {
    const THtmlStyle& style = Style();
    if (doc_.Runs.empty() || !(doc_.Runs.back().Style == style)) doc_.Runs.push_back({{}, style});
    doc_.Runs.back().Text += c;
    last_ = c;
  }

  void EmitChar(char c) {
    // A line ends with CR LF, LF or a lone CR, as in any HTML page: CR LF counts
    // once, and a lone CR (single-CR listings) still breaks the line.
    const bool afterCr = std::exchange(afterCr_, c == '\r');
    if (c == '\n' && afterCr) return;
    if (c == '\r') c = '\n';
    if (InPre()) {
      EmitRaw(c);
      return;
    }
    if (IsSpace(c)) {
      if (last_ == 0 || last_ == ' ' || last_ == '\n' || last_ == '\t') return;
      c = ' ';
    } else if (static_cast<unsigned char>(c) < 32) {
      return;
    }
    EmitRaw(c);
  }

  void LineBreak() { EmitRaw('\n'); }
  void BlockBreak() {
    if (last_ != 0 && last_ != '\n') LineBreak();
  }
  // A blank line between paragraphs, none at the top of the page.
  void ParagraphBreak() {
    BlockBreak();
    if (last_ == 0 || doc_.Runs.empty()) return;
    const std::string& text = doc_.Runs.back().Text;
    const bool blankLine = text.size() >= 2 && text[text.size() - 2] == '\n';
    if (!blankLine) LineBreak();
  }

  // --- markup ---

  // At '<': reads a tag, comment or declaration; false when the '<' is text.
  bool ReadMarkup() {
    const std::string_view rest = in_.substr(pos_);
    if (rest.size() < 2) return false;
    if (rest[1] == '!' || rest[1] == '?') {
      const bool comment = rest.substr(0, 4) == "<!--";
      const std::size_t end = comment ? rest.find("-->", 4) : rest.find('>');
      pos_ = end == std::string_view::npos ? in_.size() : pos_ + end + (comment ? 3 : 1);
      return true;
    }
    const bool closing = rest[1] == '/';
    const std::size_t nameStart = closing ? 2 : 1;
    if (nameStart >= rest.size() || !IsAlpha(rest[nameStart])) return false;
    TTag tag;
    tag.closing = closing;
    std::size_t i = nameStart;
    while (i < rest.size() && (IsAlpha(rest[i]) || IsDigit(rest[i]))) {
      if (tag.name.size() <= kMaxNameLength) tag.name += LowerAsciiChar(rest[i]);
      ++i;
    }
    if (tag.name.size() > kMaxNameLength) tag.name.clear();
    if (!ReadAttributes(rest, i, tag)) {
      // No '>' before the end: the tag is dropped with whatever followed it.
      pos_ = in_.size();
      return true;
    }
    pos_ += i;
    if (tag.closing)
      CloseTag(tag.name);
    else
      OpenTag(tag);
    return true;
  }

  // Reads attributes from rest[i]; leaves i after the '>'. False when there is none.
  static bool ReadAttributes(std::string_view rest, std::size_t& i, TTag& tag) {
    for (;;) {
      while (i < rest.size() && (IsSpace(rest[i]) || rest[i] == '/')) ++i;
      if (i >= rest.size()) return false;
      if (rest[i] == '>') {
        ++i;
        return true;
      }
      TAttribute attribute;
      bool named = true;
      while (i < rest.size() && !IsSpace(rest[i]) && rest[i] != '>' && rest[i] != '=' &&
             !(rest[i] == '/' && attribute.name.empty())) {
        if (attribute.name.size() <= kMaxNameLength) attribute.name += LowerAsciiChar(rest[i]);
        ++i;
      }
      if (attribute.name.size() > kMaxNameLength) named = false;
      while (i < rest.size() && IsSpace(rest[i])) ++i;
      if (i < rest.size() && rest[i] == '=') {
        ++i;
        while (i < rest.size() && IsSpace(rest[i])) ++i;
        if (i >= rest.size()) return false;
        if (rest[i] == '"' || rest[i] == '\'') {
          const char quote = rest[i];
          const std::size_t end = rest.find(quote, i + 1);
          if (end == std::string_view::npos) return false;
          attribute.value = rest.substr(i + 1, end - i - 1);
          i = end + 1;
        } else {
          const std::size_t start = i;
          while (i < rest.size() && !IsSpace(rest[i]) && rest[i] != '>') ++i;
          attribute.value = rest.substr(start, i - start);
        }
      }
      // A tag's attributes are only looked up by the few names the subset reads.
      if (named && !attribute.name.empty() && tag.attributes.size() < kMaxAttributes)
        tag.attributes.push_back(attribute);
    }
  }

  void SkipRawText(const std::string& name) {
    // The body ends at "</name", in any letter case, or at the end of the page.
    const std::string closing = "</" + name;
    std::size_t i = pos_;
    while (i < in_.size()) {
      const std::size_t lt = in_.find('<', i);
      if (lt == std::string_view::npos) break;
      if (StartsWithIgnoringAsciiCase(in_.substr(lt), closing)) {
        const std::size_t gt = in_.find('>', lt);
        if (name == "style") ReadStyleSheet(in_.substr(pos_, lt - pos_));
        pos_ = gt == std::string_view::npos ? in_.size() : gt + 1;
        return;
      }
      i = lt + 1;
    }
    pos_ = in_.size();
  }

  // Only the document's font family and size in points are taken from a style sheet.
  void ReadStyleSheet(std::string_view sheet) {
    std::string lower;
    lower.reserve(sheet.size());
    for (char c : sheet) lower += LowerAsciiChar(c);
    const std::size_t family = lower.find("font-family:");
    if (family != std::string::npos) {
      std::size_t i = family + std::strlen("font-family:");
      while (i < sheet.size() && IsSpace(sheet[i])) ++i;
      std::string face;
      while (i < sheet.size() && sheet[i] != ';' && sheet[i] != '}' && sheet[i] != ',' && face.size() < 32)
        face += sheet[i++];
      while (!face.empty() && IsSpace(face.back())) face.pop_back();
      face.erase(std::remove_if(face.begin(), face.end(), [](char c) { return c == '"' || c == '\''; }),
                 face.end());
      if (!face.empty()) doc_.Face = face;
    }
    const std::size_t size = lower.find("font-size:");
    if (size != std::string::npos) {
      std::size_t i = size + std::strlen("font-size:");
      while (i < lower.size() && IsSpace(lower[i])) ++i;
      int pt = 0;
      while (i < lower.size() && IsDigit(lower[i]) && pt < 1000) pt = pt * 10 + (lower[i++] - '0');
      if (pt > 0 && lower.compare(i, 2, "pt") == 0) doc_.SizePt = std::clamp(pt, kMinFontPt, kMaxFontPt);
    }
  }

  void OpenTag(const TTag& tag) {
    const std::string& name = tag.name;
    if (name.empty()) return;
    if (IsHiddenRawText(name)) {
      SkipRawText(name);
      return;
    }
    if (name == "br") {
      LineBreak();
      return;
    }
    // Browsers close an open paragraph at the next block, and a list item at the next item.
    if (name == "p" || (IsBlock(name) && name != "li" && !stack_.empty() && stack_.back().name == "p"))
      CloseIfOpen("p", {});
    if (name == "li") CloseIfOpen("li", {"ul", "ol"});
    if (name == "td" || name == "th") {
      CloseIfOpen("td", {"tr", "table"});
      CloseIfOpen("th", {"tr", "table"});
    }
    if (name == "tr") CloseIfOpen("tr", {"table"});

    if (IsParagraphLike(name)) ParagraphBreak();
    else if (IsBlock(name)) BlockBreak();
    if (name == "hr") return;
    if (!IsContainer(name)) return;  // unknown tags are dropped, their text stays
    if (stack_.size() >= kMaxHtmlNesting) return;

    TOpen open;
    open.name = name;
    open.style = Style();
    open.pre = InPre();
    THtmlStyle& s = open.style;
    if (name == "b" || name == "strong") s.Bold = true;
    if (name == "i" || name == "em") s.Italic = true;
    if (name == "u" || name == "ins") s.Underline = true;
    if (name == "code" || name == "tt") s.Monospace = true;
    if (const int level = HeadingLevel(name)) {
      s.Bold = true;
      s.SizePt = kHeadingPt[static_cast<std::size_t>(level - 1)];
    }
    if (name == "pre") {
      open.pre = true;
      s.Monospace = true;
    }
    if (name == "font") {
      if (tag.HasAttribute("color")) {
        const std::int32_t color = ParseColor(DecodeEntities(tag.Attribute("color")));
        if (color != kHtmlDefaultColor) s.Color = color;
      }
      const std::string face = DecodeEntities(tag.Attribute("face"));
      if (!face.empty()) s.Face = face.substr(0, face.find(','));
      if (const int pt = ParseFontSize(tag.Attribute("size"))) s.SizePt = pt;
    }
    if (name == "a" && tag.HasAttribute("href")) {
      std::string href = DecodeEntities(tag.Attribute("href"));
      if (href.size() > kMaxHrefLength) href.resize(kMaxHrefLength);
      // An empty target still marks a link, which a click then does not follow.
      s.Href = href.empty() ? std::string(" ") : href;
      s.Underline = true;
      s.Color = kLinkColor;
    }
    if (name == "ol") open.ordered = true;
    if (name == "li") StartListItem();
    if (name == "td" || name == "th") StartCell();
    stack_.push_back(std::move(open));
  }

  void StartListItem() {
    std::size_t depth = 0;
    TOpen* list = nullptr;
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (it->name == "ul" || it->name == "ol") {
        if (!list) list = &*it;
        ++depth;
      }
    }
    for (std::size_t d = 0; d < std::max<std::size_t>(depth, 1); ++d) {
      EmitRaw(' ');
      EmitRaw(' ');
    }
    if (list && list->ordered) {
      for (char c : std::to_string(++list->items)) EmitRaw(c);
      EmitRaw('.');
    } else {
      EmitRaw('-');
    }
    EmitRaw(' ');
  }

  void StartCell() {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (it->name == "tr") {
        if (it->items++ > 0) EmitRaw('\t');
        return;
      }
      if (it->name == "table") return;
    }
  }

  // Closes the innermost open element called name unless one of the stoppers is
  // open inside it (an item of an inner list does not close an outer list's item).
  void CloseIfOpen(const std::string& name, std::initializer_list<const char*> stoppers) {
    for (std::size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].name == name) {
        PopTo(i);
        return;
      }
      for (const char* stop : stoppers)
        if (stack_[i].name == stop) return;
    }
  }

  void CloseTag(const std::string& name) {
    for (std::size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].name == name) {
        PopTo(i);
        return;
      }
    }
    // A closing tag without its opening one changes nothing.
  }

  void PopTo(std::size_t index) {
    while (stack_.size() > index) {
      const std::string name = stack_.back().name;
      stack_.pop_back();
      if (IsParagraphLike(name)) ParagraphBreak();
      else if (IsBlock(name)) BlockBreak();
    }
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  THtmlDocument doc_;
  THtmlStyle base_;
  std::vector<TOpen> stack_;
  char last_ = 0;  // the last character written, 0 at the top of the page
  bool afterCr_ = false;  // the last text character read was a CR
};

}  // namespace

THtmlDocument ParseHtml(std::string_view html) { return TParser(html).Run(); }

std::string PlainText(const THtmlDocument& document) {
  std::string text;
  for (const THtmlRun& run : document.Runs) text += run.Text;
  return text;
}

bool IsWebLink(std::string_view href) {
  return StartsWithIgnoringAsciiCase(href, "http://") || StartsWithIgnoringAsciiCase(href, "https://");
}
