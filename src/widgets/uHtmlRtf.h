#pragma once
// Styled runs as a Rich Text document for the system's rich edit control, with
// the character ranges of the links (the control drops RTF hyperlink fields on
// some systems, so the view marks those ranges itself).
#include <cstdint>
#include <string>
#include <vector>

#include "widgets/uHtmlParse.h"

struct THtmlLinkRange {
  std::int32_t First = 0;  // character positions in the control, as it counts them
  std::int32_t Last = 0;   // one past the end
  std::string Href;
};

struct THtmlRtf {
  std::string Rtf;
  std::vector<THtmlLinkRange> Links;
};

// The run texts are UTF-8. Every character outside ASCII is written as an RTF
// Unicode escape, so the document shows the same whatever the code page; the
// control counts UTF-16 units, so a character beyond U+FFFF takes two positions.
THtmlRtf HtmlToRtf(const THtmlDocument& document);
