#pragma once
// Styled runs as a Rich Text document for the system's rich edit control, with
// the character ranges of the links (the control drops RTF hyperlink fields on
// some systems, so the view marks those ranges itself).
#include <cstdint>
#include <string>
#include <vector>

#include "util/uCommandLine.h"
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

// codePage: the system's ANSI code page, the one the run texts are in. The control
// counts a double-byte character as one position; isLeadByte tells them apart.
THtmlRtf HtmlToRtf(const THtmlDocument& document, unsigned codePage,
                   const TLeadBytePredicate& isLeadByte = nullptr);
