/*
 * Turns a quarantine entry into its line-based text manifest and reads one back, and orders entry
 * ids. FormatManifest writes every text field through EscapeManifestField and every value's data
 * through HexManifestField, and ParseManifest reverses each record with the matching reader. It
 * fails on the first malformed line. Key records are written before their values, and the parser
 * attaches each value to the last key read, so record order carries structure. The list line and
 * the id order serve whatever shows entries.
 */
#include "removal/uQuarantine.h"

#include <charconv>

#include "util/uText.h"
#include "util/uUtils.h"

namespace {

constexpr char kHeader[] = "Nettlebane quarantine 1";

// Blanks separate fields and lines end in CR LF, so every byte up to and including the blank is
// escaped. So are '%' itself and DEL, which keeps an escaped field free of separators.
bool NeedsEscape(unsigned char c) { return c <= 0x20 || c == '%' || c == 0x7F; }

}  // namespace

std::string EscapeManifestField(std::string_view text) {
  // A lone "%" can stand for the empty text only: a real '%' is always written as "%25", so no
  // non-empty text escapes to a bare "%".
  if (text.empty()) return "%";
  std::string out;
  for (unsigned char c : text) {
    if (NeedsEscape(c)) {
      out += '%';
      AppendHexPair(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::optional<std::string> UnescapeManifestField(std::string_view field) {
  // Example: "a%20b" gives "a b", and "%" gives the empty text.
  if (field == "%") return std::string();
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    // A '%' needs two more characters after it; "ab%4" fails here rather than reading past the
    // end.
    if (field.size() - i < 3) return std::nullopt;
    const int high = HexDigitValue(field[i + 1]), low = HexDigitValue(field[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    // Skips the two hex digits just consumed; the loop's own increment moves past the '%'.
    i += 2;
  }
  return out;
}

std::string HexManifestField(std::string_view bytes) {
  // Empty data is written as "%", since no even-length hexadecimal field can be that, and
  // BytesOfHexManifestField turns it back into no bytes.
  if (bytes.empty()) return "%";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) AppendHexPair(out, c);
  return out;
}

std::optional<std::string> BytesOfHexManifestField(std::string_view field) {
  if (field == "%") return std::string();
  // Each byte takes two digits, so an odd length cannot be hexadecimal data.
  if (field.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(field.size() / 2);
  for (std::size_t i = 0; i < field.size(); i += 2) {
    const int high = HexDigitValue(field[i]), low = HexDigitValue(field[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

namespace {

template <typename T>
std::optional<T> Number(std::string_view field, int base) {
  T value{};
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, base);
  // The whole field must be a number: "1f " or "12x" fails because from_chars stopped before the
  // end, and an empty field fails too.
  if (error != std::errc() || end != field.data() + field.size() || field.empty()) return std::nullopt;
  return value;
}

// Splits on every single blank. Two blanks in a row give an empty field between them, and a
// trailing blank gives an empty last field because the loop runs while start equals the size. An
// empty line still gives one empty field, so callers may read element 0.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t blank = line.find(' ', start);
    const std::size_t end = blank == std::string_view::npos ? line.size() : blank;
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// Shared by both Line overloads so that a braced list and a built vector are written the same way.
template <typename Fields>
void JoinLine(std::string& out, const Fields& fields) {
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) out += ' ';
    out += field;
    first = false;
  }
  out += "\r\n";
}

void Line(std::string& out, std::initializer_list<std::string> fields) { JoinLine(out, fields); }
void Line(std::string& out, const std::vector<std::string>& fields) { JoinLine(out, fields); }

// Returns nullopt_t so that a single return statement fits any optional result type.
std::nullopt_t Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return std::nullopt;
}

}  // namespace

// Control bytes are refused as well as separators, so a name read from a manifest or seal can only
// point at one entry inside its folder.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

std::string FormatManifest(const TQuarantineEntry& entry) {
  std::string out;
  Line(out, {kHeader});
  Line(out, {"id", EscapeManifestField(entry.Id)});
  Line(out, {"when", EscapeManifestField(entry.When)});
  Line(out, {"removal", EscapeManifestField(entry.Removal)});
  Line(out, {"name", EscapeManifestField(entry.Name)});
  Line(out, {"clsid", EscapeManifestField(entry.CLSID)});
  Line(out, {"file", EscapeManifestField(entry.FileName)});
  Line(out, {"restored", entry.Restored ? "1" : "0"});
  for (const TSavedKey& key : entry.Keys) {
    char root[16];
    // The root is written in hexadecimal, and the parser reads it back with base 16.
    const auto end = std::to_chars(root, root + sizeof root, key.Root, 16).ptr;
    std::vector<std::string> fields = {"key", std::string(root, end), key.Whole ? "1" : "0",
                                       EscapeManifestField(key.Path)};
    // Only a non-default view is named. A four-field record therefore means the default view, and
    // the parser rejects a fifth field that names the default, so each key has exactly one
    // encoding.
    if (key.View != TRegView::Default) fields.emplace_back(RegViewName(key.View));
    Line(out, fields);
    // Values follow their key's line directly, because on reading each value is attached to the
    // key read last.
    for (const TSavedValue& value : key.Values)
      Line(out, {"value", std::to_string(value.Type), EscapeManifestField(value.Name), HexManifestField(value.Data)});
  }
  for (const TSavedFile& file : entry.Files)
    Line(out, {"saved-file", EscapeManifestField(file.Stored), EscapeManifestField(file.Path)});
  return out;
}

std::optional<TQuarantineEntry> ParseManifest(std::string_view bytes, std::string* error) {
  if (bytes.size() > kMaxManifestBytes) return Fail(error, "manifest too large");
  const std::vector<std::string> lines = SplitLines(bytes);
  // The header must be the first line exactly; the version number in it is part of the comparison.
  if (lines.empty() || lines[0] != kHeader) return Fail(error, "not a quarantine manifest");
  TQuarantineEntry entry;
  bool seenId = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> f = Fields(lines[i]);
    // Error locations count lines from 1, header included.
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    auto text = [&](std::size_t index) { return index < f.size() ? UnescapeManifestField(f[index]) : std::nullopt; };
    const std::string_view record = f[0];
    std::string* field = record == "id"        ? &entry.Id
                         : record == "when"    ? &entry.When
                         : record == "removal" ? &entry.Removal
                         : record == "name"    ? &entry.Name
                         : record == "clsid"   ? &entry.CLSID
                         : record == "file"    ? &entry.FileName
                                               : nullptr;
    if (field) {
      const auto value = text(1);
      if (f.size() != 2 || !value) return Fail(error, where + "bad field");
      *field = *value;
      // A record seen twice is not refused: the later one replaces the earlier value.
      seenId = seenId || record == "id";
    } else if (record == "restored") {
      if (f.size() != 2 || (f[1] != "0" && f[1] != "1")) return Fail(error, where + "bad state");
      entry.Restored = f[1] == "1";
    } else if (record == "key") {
      const bool viewed = f.size() == 5;
      // A key record must have four fields, or five with a view. With any other count root stays
      // empty, and the check below fails before f[2] is read.
      const auto root = f.size() == 4 || viewed ? Number<TRegRoot>(f[1], 16) : std::nullopt;
      const auto path = text(3);
      // Only a named view: the default is written by leaving the field out.
      const auto view = viewed ? RegViewOfName(f[4]) : std::optional<TRegView>(TRegView::Default);
      if (!root || !path || (f[2] != "0" && f[2] != "1") || !view || (viewed && *view == TRegView::Default))
        return Fail(error, where + "bad key");
      entry.Keys.push_back({*root, *path, f[2] == "1", {}, *view});
    } else if (record == "value") {
      const auto type = f.size() == 4 ? Number<std::uint32_t>(f[1], 10) : std::nullopt;
      const auto name = text(2);
      const auto data = f.size() == 4 ? BytesOfHexManifestField(f[3]) : std::nullopt;
      if (!type || !name || !data) return Fail(error, where + "bad value");
      // A value line is only valid once a key line has come before it.
      if (entry.Keys.empty()) return Fail(error, where + "value before any key");
      entry.Keys.back().Values.push_back({*name, *type, *data});
    } else if (record == "saved-file") {
      const auto stored = text(1), path = text(2);
      if (f.size() != 3 || !stored || !path || !IsPlainName(*stored) || path->empty())
        return Fail(error, where + "bad file");
      entry.Files.push_back({*path, *stored});
    } else {
      return Fail(error, where + "unknown record");
    }
  }
  // The id becomes the entry folder's name, so it must be present and a plain name.
  if (!seenId || !IsPlainName(entry.Id)) return Fail(error, "no usable id");
  return entry;
}

std::string QuarantineListLine(const TQuarantineEntry& entry, std::string_view state) {
  std::string line =
      entry.Id + "\t" + entry.When + "\t" + std::string(state) + "\t" + entry.Removal + "\t" + entry.Name;
  // Names come from the inspected system: no line break of theirs may start a
  // line that looks like another entry.
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  return line;
}

namespace {

// The id's last part when it is a number (its digits, without leading zeros);
// nothing otherwise.
std::optional<std::string_view> IdNumber(std::string_view id, std::string_view& stamp) {
  // An id ending in '-' has no number. For "S-007", stamp becomes "S" and the digits "7".
  const std::size_t dash = id.rfind('-');
  if (dash == std::string_view::npos || dash + 1 == id.size()) return std::nullopt;
  std::string_view digits = id.substr(dash + 1);
  for (const char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  stamp = id.substr(0, dash);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

}  // namespace

bool QuarantineIdBefore(std::string_view a, std::string_view b) {
  std::string_view stampA, stampB;
  const std::optional<std::string_view> numberA = IdNumber(a, stampA), numberB = IdNumber(b, stampB);
  // Ids without a numeric end, or with different stamps, fall back to plain text order.
  if (!numberA || !numberB || stampA != stampB) return a < b;
  // Without leading zeros, a shorter digit string is the smaller number. Example: "S-2" against
  // "S-10" gives 1 < 2 digits, so "S-2" comes first, where text order would put it second.
  if (numberA->size() != numberB->size()) return numberA->size() < numberB->size();
  if (*numberA != *numberB) return *numberA < *numberB;
  // Equal numbers with different zero padding, such as "S-02" and "S-2", still get a fixed order
  // from the text.
  return a < b;
}
