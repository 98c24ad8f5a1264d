#include "widgets/uHtmlRtf.h"

#include <algorithm>
#include <map>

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

}  // namespace

THtmlRtf HtmlToRtf(const THtmlDocument& document, unsigned codePage, const TLeadBytePredicate& isLeadByte) {
  THtmlRtf result;
  TTable fonts;
  const std::string baseFace = CleanFace(document.Face).empty() ? "Verdana" : CleanFace(document.Face);
  fonts.IndexOf(baseFace);
  std::map<std::int32_t, int> colorIndexes;  // 0 is the control's automatic colour
  std::vector<std::int32_t> colors;

  std::string body;
  std::int32_t position = 0;
  bool trailByte = false;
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
    for (char c : run.Text) {
      const auto b = static_cast<unsigned char>(c);
      if (trailByte) {
        trailByte = false;  // the second byte of a character already counted
      } else if (b == '\n' || b == '\t' || b >= 32) {
        ++position;
        trailByte = b >= 0x80 && isLeadByte && isLeadByte(b);
      }
      if (c == '\n') {
        body += "\\par\n";
      } else if (c == '\t') {
        body += "\\tab ";
      } else if (c == '\\' || c == '{' || c == '}') {
        body += '\\';
        body += c;
      } else if (b >= 0x80) {
        static constexpr char kHex[] = "0123456789abcdef";
        body += "\\'";
        body += kHex[b >> 4];
        body += kHex[b & 0x0F];
      } else if (b >= 32) {
        body += c;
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
  rtf = "{\\rtf1\\ansi\\ansicpg";
  AppendNumber(rtf, static_cast<long>(codePage));
  rtf += "\\deff0{\\fonttbl";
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
