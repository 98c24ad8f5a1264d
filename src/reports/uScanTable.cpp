#include "reports/uScanTable.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<const char*, 5> kHeader = {"Status", "Type", "Name", "File", "Comments"};
// Columns wider than this are cut in the table (CSV keeps everything).
constexpr std::size_t kMaxTableColumn = 48;

std::array<const std::string*, 5> Fields(const TScanRow& row) {
  return {&row.Status, &row.Type, &row.Name, &row.File, &row.Comments};
}

std::string CsvField(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// Line breaks and tabs inside a value would break the table's rows apart.
std::string TableCell(const std::string& value, std::size_t width) {
  std::string cell = value.substr(0, width);
  std::replace_if(cell.begin(), cell.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
  return cell;
}

// The length of the valid UTF-8 sequence at text[at], 0 when none starts there
// (a stray continuation byte, an overlong form, a surrogate, a cut sequence).
std::size_t Utf8SequenceAt(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (length > text.size() - at) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

std::string JsonString(const std::string& value) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t at = 0; at < value.size();) {
    const unsigned char c = static_cast<unsigned char>(value[at]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const std::size_t length = Utf8SequenceAt(value, at)) {
      out.append(value, at, length);
      at += length;
      continue;
    } else {
      out += "\\ufffd";
    }
    ++at;
  }
  return out + '"';
}

}  // namespace

TScanRow ScanRowOf(const TUnitInfo& item) {
  return {UnitStatusNames[item.Status < 4 ? item.Status : 0], UnitKindNames[item.Kind < 4 ? item.Kind : 0],
          item.Name, item.FileName, item.Description};
}

std::string FormatScanCsv(const std::vector<TScanRow>& rows) {
  std::string out;
  for (std::size_t i = 0; i < kHeader.size(); ++i) out += std::string(i ? "," : "") + kHeader[i];
  out += "\r\n";
  for (const TScanRow& row : rows) {
    const auto fields = Fields(row);
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + CsvField(*fields[i]);
    out += "\r\n";
  }
  return out;
}

std::string FormatScanTable(const std::vector<TScanRow>& rows) {
  std::array<std::size_t, 5> widths{};
  for (std::size_t i = 0; i < kHeader.size(); ++i) widths[i] = std::string(kHeader[i]).size();
  for (const TScanRow& row : rows) {
    const auto fields = Fields(row);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      widths[i] = std::max(widths[i], std::min(fields[i]->size(), kMaxTableColumn));
    }
  }
  auto line = [&](const std::array<std::string, 5>& cells) {
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      std::string cell = TableCell(cells[i], widths[i]);
      if (i + 1 < cells.size()) cell.resize(widths[i] + 2, ' ');
      text += cell;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text + "\n";
  };
  std::string out = line({kHeader[0], kHeader[1], kHeader[2], kHeader[3], kHeader[4]});
  std::array<std::string, 5> rule;
  for (std::size_t i = 0; i < rule.size(); ++i) rule[i] = std::string(widths[i], '-');
  out += line(rule);
  for (const TScanRow& row : rows) out += line({row.Status, row.Type, row.Name, row.File, row.Comments});
  return out;
}

std::string FormatScanJson(const std::vector<TUnitInfo>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TUnitInfo& item = items[i];
    const std::string status = UnitStatusNames[item.Status < 4 ? item.Status : 0];
    const std::string kind = UnitKindNames[item.Kind < 4 ? item.Kind : 0];
    const std::pair<const char*, const std::string*> members[] = {
        {"status", &status},         {"kind", &kind},          {"name", &item.Name},
        {"file", &item.FileName},    {"comments", &item.Description}, {"company", &item.Company},
        {"version", &item.Version},  {"classId", &item.CLSID}};
    out += i ? ",\n  {" : "\n  {";
    for (std::size_t m = 0; m < std::size(members); ++m) {
      out += m ? ", " : "";
      out += std::string("\"") + members[m].first + "\": " + JsonString(*members[m].second);
    }
    out += "}";
  }
  return out + (items.empty() ? "]\n" : "\n]\n");
}
