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
