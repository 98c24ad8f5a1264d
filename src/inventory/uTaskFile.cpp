#include "inventory/uTaskFile.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "util/uText.h"
#include "util/uUtf8.h"

namespace {

// ---- The bytes as text

constexpr unsigned char kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
constexpr unsigned char kUtf16LeMark[] = {0xFF, 0xFE};
constexpr unsigned char kUtf16BeMark[] = {0xFE, 0xFF};
static_assert(sizeof kUtf16LeMark == sizeof kUtf16BeMark);

template <std::size_t N>
bool StartsWithMark(std::span<const std::byte> bytes, const unsigned char (&mark)[N]) {
  if (bytes.size() < N) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (std::to_integer<unsigned char>(bytes[i]) != mark[i]) return false;
  return true;
}

// The characters XML allows in a document, literally or by reference. Control
// characters, NUL above all, are refused: a command cut short at a NUL is one
// thing to the system and another to a reader that keeps the whole text.
constexpr bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The document as UTF-8 in `text` (a view of `storage`, or of the bytes when they
// are UTF-8 already). At an encoding fault the text stops before it and the
// fault's description is returned, so the reader still gets what came before.
const char* DecodeTaskText(std::span<const std::byte> bytes, std::string& storage, std::string_view& text) {
  const bool littleEndian = StartsWithMark(bytes, kUtf16LeMark);
  const bool bigEndian = StartsWithMark(bytes, kUtf16BeMark);
  const char* oddLength = nullptr;
  if (littleEndian || bigEndian) {
    std::span<const std::byte> units = bytes.subspan(sizeof kUtf16LeMark);
    if (units.size() % 2 != 0) {
      oddLength = "the UTF-16 text ends in half a character";
      units = units.first(units.size() - 1);
    }
    std::u16string wide(units.size() / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i) {
      const auto first = std::to_integer<char16_t>(units[2 * i]);
      const auto second = std::to_integer<char16_t>(units[2 * i + 1]);
      wide[i] = static_cast<char16_t>(littleEndian ? first | (second << 8) : (first << 8) | second);
    }
    storage = Utf16ToUtf8(wide);
    text = storage;
  } else {
    if (StartsWithMark(bytes, kUtf8Mark)) bytes = bytes.subspan(sizeof kUtf8Mark);
    text = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // Utf16ToUtf8 keeps a lone surrogate as its three bytes, which NextUtf8Char
  // refuses like any other malformed sequence: one check serves both encodings.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = NextUtf8Char(text, pos);
    const bool malformed = c == kReplacementChar && pos - start == 1;  // a real U+FFFD takes three bytes
    if (malformed || !IsXmlChar(c)) {
      text = text.substr(0, start);
      if (!malformed) return "a character XML does not allow (a control character or U+FFFE/U+FFFF)";
      return littleEndian || bigEndian ? "a lone surrogate in the UTF-16 text" : "the text is not valid UTF-8";
    }
  }
  return oddLength;
}

// Appends a character through the program's one UTF-8 encoder: as one UTF-16
// unit, or as a surrogate pair above U+FFFF.
void AppendCharacter(std::string& out, char32_t c) {
  char16_t units[2];
  std::size_t count = 1;
  if (c < 0x10000) {
    units[0] = static_cast<char16_t>(c);
  } else {
    units[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    count = 2;
  }
  out += Utf16ToUtf8(std::u16string_view(units, count));
}

// ---- Markup

constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kDoctypeOpen = "<!DOCTYPE";
constexpr std::string_view kInstructionOpen = "<?";

constexpr bool IsXmlWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Names are matched as ASCII; every byte of a multi-byte character is taken as a
// name character, which lets through a few names XML refuses (no name this
// reader matches is among them) and never splits a character.
constexpr bool IsNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || c == '_' || c == ':' || u >= 0x80;
}
constexpr bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// A name without its namespace prefix: Windows writes the task namespace as the
// default one, other writers may bind it to a prefix.
std::string_view LocalName(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

struct TEntity {
  std::string_view Name;
  char Character;
};
// The only entities XML defines without a DTD, and so the only ones read.
constexpr TEntity kPredefinedEntities[] = {
    {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''},
};

// A character reference's value past which digits no longer matter (it is
// refused), kept so the value cannot overflow however many digits follow.
constexpr std::uint32_t kBeyondUnicode = 0x110000;

// ---- What is taken from the task

enum class TTaskText { Uri, Author, Description, Enabled, Hidden, Command, Arguments, WorkingDirectory, ClassId, Data };

struct TTextPlace {
  std::string_view Path;  // the local names from the root down, '/' between them
  TTaskText Text;
};
constexpr TTextPlace kTextPlaces[] = {
    {"Task/RegistrationInfo/URI", TTaskText::Uri},
    {"Task/RegistrationInfo/Author", TTaskText::Author},
    {"Task/RegistrationInfo/Description", TTaskText::Description},
    {"Task/Settings/Enabled", TTaskText::Enabled},
    {"Task/Settings/Hidden", TTaskText::Hidden},
    {"Task/Actions/Exec/Command", TTaskText::Command},
    {"Task/Actions/Exec/Arguments", TTaskText::Arguments},
    {"Task/Actions/Exec/WorkingDirectory", TTaskText::WorkingDirectory},
    {"Task/Actions/ComHandler/ClassId", TTaskText::ClassId},
    {"Task/Actions/ComHandler/Data", TTaskText::Data},
};
constexpr std::string_view kRootName = "Task";
constexpr std::string_view kTriggersPath = "Task/Triggers";
constexpr std::string_view kExecPath = "Task/Actions/Exec";
constexpr std::string_view kComHandlerPath = "Task/Actions/ComHandler";

// The schema's booleans are "true"/"false" or "1"/"0".
bool IsXmlTrue(std::string_view value) { return value == "true" || value == "1"; }
bool IsXmlFalse(std::string_view value) { return value == "false" || value == "0"; }

std::string_view TrimXmlWhitespace(std::string_view text) {
  while (!text.empty() && IsXmlWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlWhitespace(text.back())) text.remove_suffix(1);
  return text;
}

void Trim(std::string& text) {
  const std::string_view trimmed = TrimXmlWhitespace(text);
  if (trimmed.size() != text.size()) text = std::string(trimmed);
}

void TrimTexts(TTaskFile& task) {
  for (std::string* text : {&task.Uri, &task.Author, &task.Description}) Trim(*text);
  for (TTaskAction& action : task.Actions) {
    for (std::string* text : {&action.Exec.Command, &action.Exec.Arguments, &action.Exec.WorkingDirectory,
                              &action.Com.ClassId, &action.Com.Data})
      Trim(*text);
  }
}

// One pass over the document, checking it is well-formed XML and taking the
// task's texts on the way. Every step moves `Pos` forward or stops the read, and
// every search starts at `Pos`, so the time is linear in the text.
class TTaskXmlReader {
 public:
  TTaskXmlReader(std::string_view text, TTaskFile& task) : Text(text), Task(task) {}

  // False at the first fault, with Task.Error saying what it is.
  bool Read() {
    if (!SkipMisc()) return false;
    if (AtEnd()) return FailAtEnd("before the root element");
    if (Text[Pos] != '<') return Fail("text before the root element");
    if (Rest().starts_with("</")) return Fail("an end tag before the root element");
    if (!ReadStartTag() || !ReadContent() || !SkipMisc()) return false;
    if (!AtEnd()) return Fail("content after the root element");
    return true;
  }

  // The read stopped because the text ran out, not at a fault of its own.
  bool EndedEarly() const { return Ended; }

 private:
  struct TOpenElement {
    std::string_view Name;         // as written, prefix included: the end tag must repeat it
    std::size_t ParentPathLength;  // Path's length before this element's name
  };

  bool AtEnd() const { return Pos >= Text.size(); }
  std::string_view Rest() const { return Text.substr(Pos); }

  bool Fail(std::string why) {
    Task.Error = std::move(why);
    return false;
  }
  bool FailAtEnd(std::string_view where) {
    Ended = true;
    Task.Error = "the document ends ";
    Task.Error += where;
    return false;
  }
  // The text ends inside what `marker` opens, before all of it was written.
  bool EndsInsideMarker(std::string_view marker) const {
    return Rest().size() < marker.size() && marker.starts_with(Rest());
  }

  bool SkipWhitespace() {
    const std::size_t start = Pos;
    while (!AtEnd() && IsXmlWhitespace(Text[Pos])) ++Pos;
    return Pos > start;
  }

  std::string_view ReadName() {
    const std::size_t start = Pos;
    if (AtEnd() || !IsNameStart(Text[Pos])) return {};
    ++Pos;
    while (!AtEnd() && IsNameChar(Text[Pos])) ++Pos;
    return Text.substr(start, Pos - start);
  }

  bool Expect(char c, std::string_view where, std::string why) {
    if (AtEnd()) return FailAtEnd(where);
    if (Text[Pos] != c) return Fail(std::move(why));
    ++Pos;
    return true;
  }

  // Whitespace, comments and processing instructions (the XML declaration among
  // them) before and after the root element.
  bool SkipMisc() {
    for (;;) {
      SkipWhitespace();
      const std::string_view rest = Rest();
      if (rest.starts_with(kCommentOpen)) {
        if (!SkipComment()) return false;
      } else if (rest.starts_with(kInstructionOpen)) {
        if (!SkipInstruction()) return false;
      } else if (rest.starts_with("<!")) {
        return RefuseDeclaration();
      } else {
        return true;
      }
    }
  }

  // "<!" that opens neither a comment nor a CDATA section. A DTD could declare
  // entities (a billion laughs) or name external files; none is ever read.
  bool RefuseDeclaration() {
    if (Rest().starts_with(kDoctypeOpen)) return Fail("DTDs are not read");
    if (EndsInsideMarker(kCommentOpen) || EndsInsideMarker(kCDataOpen) || EndsInsideMarker(kDoctypeOpen))
      return FailAtEnd("inside a tag");
    return Fail("a declaration XML documents do not hold");
  }

  bool SkipComment() {
    const std::size_t dashes = Text.find("--", Pos + kCommentOpen.size());
    if (dashes == std::string_view::npos || dashes + 2 >= Text.size()) return FailAtEnd("inside a comment");
    if (Text[dashes + 2] != '>') return Fail("\"--\" inside a comment");
    Pos = dashes + 3;
    return true;
  }

  bool SkipInstruction() {
    Pos += kInstructionOpen.size();
    if (ReadName().empty()) return AtEnd() ? FailAtEnd("inside a processing instruction")
                                           : Fail("a processing instruction without a target");
    if (!AtEnd() && !IsXmlWhitespace(Text[Pos]) && !Rest().starts_with("?>"))
      return Fail("a processing instruction's target not followed by a blank");
    const std::size_t end = Text.find("?>", Pos);
    if (end == std::string_view::npos) return FailAtEnd("inside a processing instruction");
    Pos = end + 2;
    return true;
  }

  // The elements and character data inside the root, up to its end tag.
  bool ReadContent() {
    while (!Open.empty()) {
      if (AtEnd()) return FailAtEnd("before the root element is closed");
      bool ok = true;
      const std::string_view rest = Rest();
      if (rest.front() != '<') ok = ReadText();
      else if (rest.starts_with("</")) ok = ReadEndTag();
      else if (rest.starts_with(kCommentOpen)) ok = SkipComment();
      else if (rest.starts_with(kCDataOpen)) ok = ReadCData();
      else if (rest.starts_with(kInstructionOpen)) ok = SkipInstruction();
      else if (rest.starts_with("<!")) ok = RefuseDeclaration();
      else ok = ReadStartTag();
      if (!ok) return false;
    }
    return true;
  }

  bool ReadStartTag() {
    ++Pos;  // '<'
    const std::string_view name = ReadName();
    if (name.empty()) return AtEnd() ? FailAtEnd("inside a tag") : Fail("a tag without a name");
    if (Open.empty() && LocalName(name) != kRootName) return Fail("the root element is not Task");
    for (;;) {
      const bool blank = SkipWhitespace();
      if (AtEnd()) return FailAtEnd("inside a tag");
      if (Text[Pos] == '>') {
        ++Pos;
        return OpenElement(name);
      }
      if (Text[Pos] == '/') {
        ++Pos;
        return Expect('>', "inside a tag", "'/' inside a tag") && OpenElement(name) && CloseElement();
      }
      if (!blank) return Fail("an attribute not set apart by a blank");
      if (!ReadAttribute()) return false;
    }
  }

  // Attributes are checked and dropped: the task's texts are all in elements.
  // Names are not checked against each other for repeats.
  bool ReadAttribute() {
    if (ReadName().empty()) return AtEnd() ? FailAtEnd("inside a tag") : Fail("an attribute without a name");
    SkipWhitespace();
    if (!Expect('=', "inside a tag", "an attribute without a value")) return false;
    SkipWhitespace();
    if (AtEnd()) return FailAtEnd("inside a tag");
    const char quote = Text[Pos];
    if (quote != '"' && quote != '\'') return Fail("an attribute value without quotes");
    ++Pos;
    for (;;) {
      if (AtEnd()) return FailAtEnd("inside an attribute value");
      const char c = Text[Pos];
      if (c == quote) {
        ++Pos;
        return true;
      }
      if (c == '<') return Fail("'<' inside an attribute value");
      if (c == '&') {
        if (!ReadReference(nullptr)) return false;
      } else {
        ++Pos;
      }
    }
  }

  bool ReadEndTag() {
    Pos += 2;  // "</"
    const std::string_view name = ReadName();
    if (name.empty()) return AtEnd() ? FailAtEnd("inside a tag") : Fail("an end tag without a name");
    SkipWhitespace();
    // The name is only known whole once the tag is.
    if (!Expect('>', "inside a tag", "an end tag with more than a name")) return false;
    if (name != Open.back().Name) return Fail("an end tag that does not match its start tag");
    return CloseElement();
  }

  bool ReadText() {
    std::string* sink = TextSink();
    while (!AtEnd() && Text[Pos] != '<') {
      const std::size_t stop = std::min(Text.find_first_of("<&]", Pos), Text.size());
      if (sink) sink->append(Text.substr(Pos, stop - Pos));
      Pos = stop;
      if (AtEnd() || Text[Pos] == '<') break;
      if (Text[Pos] == '&') {
        if (!ReadReference(sink)) return false;
      } else {  // ']': only the end of a CDATA section is refused in text
        if (Rest().starts_with("]]>")) return Fail("\"]]>\" outside a CDATA section");
        if (sink) *sink += ']';
        ++Pos;
      }
    }
    return true;
  }

  bool ReadCData() {
    const std::size_t start = Pos + kCDataOpen.size();
    const std::size_t end = Text.find("]]>", start);
    if (end == std::string_view::npos) return FailAtEnd("inside a CDATA section");
    if (std::string* sink = TextSink()) sink->append(Text.substr(start, end - start));
    Pos = end + 3;
    return true;
  }

  // "&name;", "&#digits;" or "&#xhex;", appended to `out` when there is one.
  bool ReadReference(std::string* out) {
    ++Pos;  // '&'
    if (AtEnd()) return FailAtEnd("inside a reference");
    if (Text[Pos] == '#') {
      ++Pos;
      std::uint32_t base = 10;
      if (!AtEnd() && Text[Pos] == 'x') {
        base = 16;
        ++Pos;
      }
      std::uint32_t value = 0;
      std::size_t digits = 0;
      for (; !AtEnd(); ++Pos, ++digits) {
        const int digit = HexDigitValue(Text[Pos]);
        if (digit < 0 || static_cast<std::uint32_t>(digit) >= base) break;
        value = std::min(value * base + static_cast<std::uint32_t>(digit), kBeyondUnicode);
      }
      if (AtEnd()) return FailAtEnd("inside a reference");
      if (digits == 0 || Text[Pos] != ';') return Fail("a malformed character reference");
      ++Pos;
      if (!IsXmlChar(value)) return Fail("a reference to a character XML does not allow");
      if (out) AppendCharacter(*out, value);
      return true;
    }
    const std::string_view name = ReadName();
    if (AtEnd()) return FailAtEnd("inside a reference");
    if (name.empty() || Text[Pos] != ';') return Fail("a malformed entity reference");
    ++Pos;
    for (const TEntity& entity : kPredefinedEntities) {
      if (entity.Name == name) {
        if (out) *out += entity.Character;
        return true;
      }
    }
    return Fail("an entity XML does not define (DTDs are not read)");
  }

  // ---- Elements and what the task takes from them

  bool OpenElement(std::string_view name) {
    if (++Elements > kMaxTaskXmlElements)
      return Fail("more than " + std::to_string(kMaxTaskXmlElements) + " elements");
    if (Open.size() == kMaxTaskXmlDepth)
      return Fail("elements nested deeper than " + std::to_string(kMaxTaskXmlDepth));
    const std::string_view local = LocalName(name);
    if (Path == kTriggersPath) Task.Triggers.emplace_back(local);
    Open.push_back({name, Path.size()});
    if (!Path.empty()) Path += '/';
    Path += local;

    if (Path == kExecPath) {
      Task.Actions.emplace_back();
    } else if (Path == kComHandlerPath) {
      Task.Actions.emplace_back().IsExec = false;
    }
    for (const TTextPlace& place : kTextPlaces) {
      if (Path == place.Path) {
        // A repeated element replaces what an earlier one gave: the last one is kept.
        Target = place.Text;
        TargetDepth = Open.size();
        Field(place.Text).clear();
      }
    }
    return true;
  }

  bool CloseElement() {
    if (Target && Open.size() == TargetDepth) {
      const std::string_view value = TrimXmlWhitespace(SettingText);
      if (*Target == TTaskText::Enabled) Task.Enabled = !IsXmlFalse(value);
      if (*Target == TTaskText::Hidden) Task.Hidden = IsXmlTrue(value);
      Target.reset();
    }
    Path.resize(Open.back().ParentPathLength);
    Open.pop_back();
    return true;
  }

  std::string& Field(TTaskText text) {
    switch (text) {
      case TTaskText::Uri: return Task.Uri;
      case TTaskText::Author: return Task.Author;
      case TTaskText::Description: return Task.Description;
      case TTaskText::Command: return Task.Actions.back().Exec.Command;
      case TTaskText::Arguments: return Task.Actions.back().Exec.Arguments;
      case TTaskText::WorkingDirectory: return Task.Actions.back().Exec.WorkingDirectory;
      case TTaskText::ClassId: return Task.Actions.back().Com.ClassId;
      case TTaskText::Data: return Task.Actions.back().Com.Data;
      case TTaskText::Enabled:
      case TTaskText::Hidden: break;
    }
    return SettingText;  // read as a whole at the element's end
  }

  // Where character data of the current element goes: the text being taken when
  // the element is the one holding it (not one nested inside), else nowhere.
  std::string* TextSink() {
    if (!Target || Open.size() != TargetDepth) return nullptr;
    return &Field(*Target);
  }

  std::string_view Text;
  TTaskFile& Task;
  std::size_t Pos = 0;
  bool Ended = false;
  std::vector<TOpenElement> Open;
  std::string Path;  // the open elements' local names, '/' between them
  std::size_t Elements = 0;
  std::optional<TTaskText> Target;  // the text being taken, from the element at depth TargetDepth
  std::size_t TargetDepth = 0;
  std::string SettingText;
};

}  // namespace

TTaskFile ReadTaskFile(std::span<const std::byte> bytes) {
  TTaskFile task;
  if (bytes.size() > kMaxTaskFileBytes) {
    task.Error = "larger than " + std::to_string(kMaxTaskFileBytes) + " bytes: not read";
    return task;
  }
  std::string storage;
  std::string_view text;
  const char* encodingFault = DecodeTaskText(bytes, storage, text);
  TTaskXmlReader reader(text, task);
  const bool whole = reader.Read();
  // The text stops at an encoding fault, so a reader that ran out of text (or
  // found nothing wrong) stopped at that fault; a fault of its own came first.
  if (encodingFault && (whole || reader.EndedEarly())) task.Error = encodingFault;
  TrimTexts(task);
  return task;
}
