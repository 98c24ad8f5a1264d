#include "widgets/uHtmlRtf.h"

#include <algorithm>
#include <map>

#include "util/uUtf8.h"

namespace {

// Longest face name the system keeps (LF_FACESIZE less the terminator).
constexpr std::size_t kMaxFaceLength = 31;
constexpr char kMonospaceFace[] = "Courier New";

// A face name the font table can hold: no RTF control characters, no separators.
std::string CleanFace(const std::string& face) {
  std::string clean;
  for (char c : face) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || c == ';' || c == '{' || c == '}' || c == '\\') continue;
    if (clean.size() < kMaxFaceLength) clean += c;
  }
  return clean;
}

class TTable {
public:
  int IndexOf(const std::string& key) {
    auto [it, added] = indexes_.try_emplace(key, static_cast<int>(order_.size()));
    if (added) order_.push_back(key);
    return it->second;
  }
  const std::vector<std::string>& Order() const { return order_; }

private:
  std::map<std::string, int> indexes_;
  std::vector<std::string> order_;
};

void AppendNumber(std::string& out, long value) { out += std::to_string(value); }

// One UTF-16 unit as an RTF Unicode escape: a signed 16-bit number, then '?'
// for readers without Unicode.
void AppendUnicodeEscape(std::string& out, char32_t unit) {
  out += "\\u";
  AppendNumber(out, static_cast<long>(static_cast<std::int16_t>(static_cast<std::uint16_t>(unit))));
  out += '?';
}

}  // namespace

THtmlRtf HtmlToRtf(const THtmlDocument& document) {
  THtmlRtf result;
  TTable fonts;
  const std::string baseFace = CleanFace(document.Face).empty() ? "Verdana" : CleanFace(document.Face);
  fonts.IndexOf(baseFace);
  std::map<std::int32_t, int> colorIndexes;  // 0 is the control's automatic colour
  std::vector<std::int32_t> colors;

  std::string body;
  std::int32_t position = 0;
  for (const THtmlRun& run : document.Runs) {
    const THtmlStyle& s = run.Style;
    std::string face = s.Monospace ? std::string(kMonospaceFace) : CleanFace(s.Face);
    if (face.empty()) face = baseFace;
    const int font = fonts.IndexOf(face);
    int color = 0;
    if (s.Color != kHtmlDefaultColor) {
      auto [it, added] = colorIndexes.try_emplace(s.Color, static_cast<int>(colors.size()) + 1);
      if (added) colors.push_back(s.Color);
      color = it->second;
    }
    const int pt = std::clamp(s.SizePt ? s.SizePt : document.SizePt, kMinFontPt, kMaxFontPt);
    // Each run states its whole format: some readers keep bold across a group end.
    body += "{\\plain\\f";
    AppendNumber(body, font);
    body += "\\fs";
    AppendNumber(body, pt * 2);
    body += "\\cf";
    AppendNumber(body, color);
    if (s.Bold) body += "\\b";
    if (s.Italic) body += "\\i";
    if (s.Underline) body += "\\ul";
    body += ' ';
    const std::int32_t first = position;
    const std::string_view text = run.Text;
    for (std::size_t at = 0; at < text.size();) {
      const char32_t c = NextUtf8Char(text, at);
      if (c == '\n') {
        ++position;
        body += "\\par\n";
      } else if (c == '\t') {
        ++position;
        body += "\\tab ";
      } else if (c == '\\' || c == '{' || c == '}') {
        ++position;
        body += '\\';
        body += static_cast<char>(c);
      } else if (c >= 0x10000) {
        position += 2;  // a surrogate pair in the control
        AppendUnicodeEscape(body, 0xD800 + ((c - 0x10000) >> 10));
        AppendUnicodeEscape(body, 0xDC00 + ((c - 0x10000) & 0x3FF));
      } else if (c >= 0x80) {
        ++position;
        AppendUnicodeEscape(body, c);
      } else if (c >= 32) {
        ++position;
        body += static_cast<char>(c);
      }
    }
    body += '}';
    if (!s.Href.empty() && position > first) {
      // Neighbouring runs of one link (bold inside a link, say) make one range.
      if (!result.Links.empty() && result.Links.back().Last == first && result.Links.back().Href == s.Href)
        result.Links.back().Last = position;
      else
        result.Links.push_back({first, position, s.Href});
    }
  }

  std::string& rtf = result.Rtf;
  // Only ASCII and Unicode escapes follow, so the code page named is never used.
  rtf = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl";
  for (std::size_t i = 0; i < fonts.Order().size(); ++i) {
    rtf += "{\\f";
    AppendNumber(rtf, static_cast<long>(i));
    rtf += "\\fnil\\fcharset1 " + fonts.Order()[i] + ";}";
  }
  rtf += "}{\\colortbl;";
  for (std::int32_t c : colors) {
    rtf += "\\red";
    AppendNumber(rtf, (c >> 16) & 0xFF);
    rtf += "\\green";
    AppendNumber(rtf, (c >> 8) & 0xFF);
    rtf += "\\blue";
    AppendNumber(rtf, c & 0xFF);
    rtf += ';';
  }
  rtf += "}\n";
  rtf += body;
  rtf += "}";
  return result;
}
