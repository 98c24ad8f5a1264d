/*
 * Formats the listed items as a console table, as CSV and as JSON, each taking its columns or
 * members from the item field table. Columns picks the fields that have a header, and Cells reads
 * each item's stored texts for them. FormatScanCsv quotes values where needed, and FormatScanTable
 * sizes each column to its widest cell, capped at 48 bytes. FormatScanJson writes one object per
 * item with the fields that have a JSON key, escaping quotes and control bytes and replacing bytes
 * that start no valid UTF-8 sequence.
 */
#include "reports/uScanTable.h"

#include <algorithm>

#include "reports/uItemFields.h"
#include "util/uText.h"

namespace {

// Columns wider than this are cut in the table (CSV keeps everything).
constexpr std::size_t kMaxTableColumn = 48;

// The fields the table and CSV show as columns, in their order.
std::vector<const TItemField*> Columns() {
  // A null header means the field is no column of the table or CSV.
  std::vector<const TItemField*> columns;
  for (const TItemField& field : ItemFields())
    if (field.header) columns.push_back(&field);
  return columns;
}

// Each item's column texts, as stored.
std::vector<std::vector<std::string>> Cells(const std::vector<TUnitInfo>& items,
                                            const std::vector<const TItemField*>& columns) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(items.size());
  for (const TUnitInfo& item : items) {
    std::vector<std::string>& row = rows.emplace_back();
    // Stored, not shown: an empty company stays empty here instead of becoming "(unknown)" as in
    // the list.
    for (const TItemField* field : columns) row.push_back(StoredText(*field, item));
  }
  return rows;
}

std::string CsvField(const std::string& value) {
  // Only values holding a comma, quote, CR or LF are quoted, with inner quotes doubled: a"b
  // becomes "a""b".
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
  // The value is cut to width first; breaks and tabs then become blanks, so the cell stays one row
  // of at most width bytes.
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
  // These bounds narrow the second byte: lead E0 needs A0 or more (no overlong forms), ED at most
  // 9F (no surrogates), F0 at least 90, and F4 at most 8F (nothing above U+10FFFF).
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
  // A sequence cut off by the end of the text is invalid.
  if (length > text.size() - at) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

std::string JsonString(const std::string& value) {
  std::string out = "\"";
  for (std::size_t at = 0; at < value.size();) {
    const unsigned char c = static_cast<unsigned char>(value[at]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += "\\u00";
      AppendHexPair(out, c, THexCase::Lower);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const std::size_t length = Utf8SequenceAt(value, at)) {
      out.append(value, at, length);
      at += length;
      continue;
    } else {
      // Each byte that starts no valid sequence becomes one replacement escape, so the output
      // stays valid UTF-8.
      out += "\\ufffd";
    }
    ++at;
  }
  return out + '"';
}

}  // namespace

std::string FormatScanCsv(const std::vector<TUnitInfo>& items) {
  const std::vector<const TItemField*> columns = Columns();
  std::string out;
  for (std::size_t i = 0; i < columns.size(); ++i) out += std::string(i ? "," : "") + columns[i]->header;
  out += "\r\n";
  for (const std::vector<std::string>& row : Cells(items, columns)) {
    for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "," : "") + CsvField(row[i]);
    out += "\r\n";
  }
  return out;
}

std::string FormatScanTable(const std::vector<TUnitInfo>& items) {
  const std::vector<const TItemField*> columns = Columns();
  const std::vector<std::vector<std::string>> rows = Cells(items, columns);
  std::vector<std::size_t> widths;
  // Widths start at the header's length, so a header is never cut.
  for (const TItemField* field : columns) widths.push_back(std::string(field->header).size());
  for (const std::vector<std::string>& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i)
      widths[i] = std::max(widths[i], std::min(row[i].size(), kMaxTableColumn));
  }
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      std::string cell = TableCell(cells[i], widths[i]);
      // Each column but the last is padded to its width plus two blanks.
      if (i + 1 < cells.size()) cell.resize(widths[i] + 2, ' ');
      text += cell;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text + "\n";
  };
  std::vector<std::string> header, rule;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    header.emplace_back(columns[i]->header);
    rule.emplace_back(widths[i], '-');
  }
  std::string out = line(header) + line(rule);
  for (const std::vector<std::string>& row : rows) out += line(row);
  return out;
}

std::string FormatScanJson(const std::vector<TUnitInfo>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Each object goes on its own line, indented by two blanks.
    out += i ? ",\n  {" : "\n  {";
    const char* separator = "";
    for (const TItemField& field : ItemFields()) {
      if (!field.jsonKey) continue;
      out += separator;
      out += std::string("\"") + field.jsonKey + "\": " + JsonString(StoredText(field, items[i]));
      separator = ", ";
    }
    out += "}";
  }
  // No items give "[]\n"; otherwise the closing bracket stands on its own line.
  return out + (items.empty() ? "]\n" : "\n]\n");
}
