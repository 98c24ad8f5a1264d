#pragma once
// The HTML subset the program's pages and its databases' descriptions use, read
// into styled runs of text for a view to show. Nothing is executed: script and
// style bodies are never shown (the page frame's style sheet only sets the
// document's font), event attributes are never read, unknown tags are dropped
// with their text kept. Line structure is '\n' in the run texts; table cells are
// separated by '\t'.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Documents are item descriptions, update logs and scan logs, a few hundred KB at
// the most; anything past this is not read, so a hostile page cannot make the
// view take unbounded memory or time.
inline constexpr std::size_t kMaxHtmlDocumentBytes = 2 * 1024 * 1024;
// Deeper nesting than this adds nothing a reader can see; past it opening tags
// are ignored, so a page of endless "<b>" keeps the element stack small.
inline constexpr std::size_t kMaxHtmlNesting = 64;
// Longer link targets are not followed by browsers either; cut, they can't be opened.
inline constexpr std::size_t kMaxHrefLength = 2048;
// Font sizes a page may ask for, in points: outside, text is unreadable or a
// single letter fills the view.
inline constexpr int kMinFontPt = 4;
inline constexpr int kMaxFontPt = 48;

inline constexpr std::int32_t kHtmlDefaultColor = -1;

struct THtmlStyle {
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Monospace = false;
  std::int32_t Color = kHtmlDefaultColor;  // 0xRRGGBB
  std::string Face;  // empty: the document's
  int SizePt = 0;    // 0: the document's
  std::string Href;  // the link target inside <a href>, as written

  bool operator==(const THtmlStyle&) const = default;
};

struct THtmlRun {
  std::string Text;
  THtmlStyle Style;
};

struct THtmlDocument {
  std::vector<THtmlRun> Runs;
  std::string Face = "Times New Roman";  // the style sheet's font-family, when it sets one
  int SizePt = 12;                       // the style sheet's font-size, when it sets one in points
  bool Truncated = false;                // the input was longer than kMaxHtmlDocumentBytes
};

// Reads html (pointer and length; nothing outside them is read).
THtmlDocument ParseHtml(std::string_view html);

// The runs' texts joined: what a reader sees, without styles.
std::string PlainText(const THtmlDocument& document);

// Only these targets are opened on a click: "http://" or "https://" at the very
// start, in any letter case. Everything else (javascript:, file:, data:, relative
// paths, a scheme behind blanks) is shown as a link and never followed.
bool IsWebLink(std::string_view href);
