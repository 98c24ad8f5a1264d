/*
 * Splits paths at their last backslash or colon, and picks parameters out of a command line.
 * ExtractFileNamePart and ExtractDirPart share one scan, FileNameStart, so the two parts always
 * join back into the input. CommandLineParam walks the line from its start on every call,
 * parameter by parameter.
 */
#include "util/uCommandLine.h"

#include "util/uUtils.h"

namespace {

// Every byte of code 32 or less separates parameters, so tabs and line breaks count as well as
// blanks.
bool IsSeparatorChar(unsigned char c) { return c <= ' '; }

// Index just past the last backslash or colon, skipping trail bytes of double-byte characters.
std::size_t FileNameStart(std::string_view text, const TLeadBytePredicate& isLeadByte) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // With no predicate, every byte is one character. A lead byte at the very end steps past the
    // last byte, and the loop stops.
    if (isLeadByte && isLeadByte(c)) {
      ++i;  // the next byte belongs to this character
      continue;
    }
    // A later delimiter overrides an earlier one, so the last one wins. For "C:\dir\x.exe" start
    // is 7, which gives the name "x.exe" and the directory "C:\dir\".
    if (c == '\\' || c == ':') start = i + 1;
  }
  return start;
}

}  // namespace

std::string ExtractFileNamePart(std::string_view text, const TLeadBytePredicate& isLeadByte) {
  return std::string(text.substr(FileNameStart(text, isLeadByte)));
}

std::string ExtractDirPart(std::string_view text, const TLeadBytePredicate& isLeadByte) {
  return std::string(text.substr(0, FileNameStart(text, isLeadByte)));
}

std::string TrimText(std::string_view text) { return std::string(TrimControlAndBlank(text)); }

std::string CommandLineParam(std::string_view text, int n) {
  // The line ends at a zero byte, so nothing after it can become a parameter.
  if (auto zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  std::size_t p = 0;
  std::string param;
  // Each pass parses one parameter and overwrites the one before it, so parameter n costs the
  // parsing of all n parameters ahead of it. A negative n runs no pass and gives an empty result.
  for (int index = 0; index <= n; ++index) {
    while (true) {
      while (p < text.size() && IsSeparatorChar(static_cast<unsigned char>(text[p]))) ++p;
      // Pairs of empty quotes are skipped together with the separators around them, so `"" "" x`
      // gives x as parameter 0.
      if (p + 1 < text.size() && text[p] == '"' && text[p + 1] == '"') {
        p += 2;
      } else {
        break;
      }
    }
    param.clear();
    while (p < text.size() && !IsSeparatorChar(static_cast<unsigned char>(text[p]))) {
      // A quoted stretch is copied without its quotes, blanks included, and joins the unquoted
      // text on either side: a"b c"d gives "ab cd". An unclosed quote runs to the end of the line.
      if (text[p] == '"') {
        ++p;
        while (p < text.size() && text[p] != '"') param += text[p++];
        if (p < text.size()) ++p;  // the closing quote
      } else {
        param += text[p++];
      }
    }
  }
  return param;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty from would match at every position without advancing, so the text is returned
  // unchanged.
  if (from.empty()) return std::string(text);
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(from, start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(to);
    // The search resumes in the input just past the match, never in out, so a replacement that
    // contains from is not replaced again: "aa" with "a" replaced by "aa" gives "aaaa".
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}
