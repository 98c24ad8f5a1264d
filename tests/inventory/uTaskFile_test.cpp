// The scheduled-task file reader: a task as Windows writes it in every encoding
// read, the texts' decoding, what is skipped, and every fault a planted file can
// hold, each ending in an error and never in a crash, a hang or a silent task.
#include "inventory/uTaskFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/uUtf8.h"

namespace {

using ::testing::HasSubstr;

// The four byte forms a task file is tested in. Both UTF-16 forms always carry a byte order mark,
// because Utf16Bytes writes one first. UTF-8 is tried both with and without its three-byte mark.
enum class TForm { Utf16Le, Utf16Be, Utf8WithMark, Utf8 };

// Gives the label that is streamed after each failed expectation, so a failure names the encoding
// it happened in. The final return is reached only for a value outside the four enumerators.
const char* FormName(TForm form) {
  switch (form) {
    case TForm::Utf16Le: return "UTF-16 LE";
    case TForm::Utf16Be: return "UTF-16 BE";
    case TForm::Utf8WithMark: return "UTF-8 with BOM";
    case TForm::Utf8: return "UTF-8";
  }
  return "";
}

// Turns UTF-8 test text into UTF-16 units by calling NextUtf8Char, which moves pos past each
// character. A code point below 0x10000 becomes one unit. Any larger one becomes a surrogate pair.
// For example, c = 0x1F340 gives c - 0x10000 = 0xF340, so the high unit is 0xD800 + 0x3C = 0xD83C
// and the low unit is 0xDC00 + 0x340 = 0xDF40. That is the same pair RefusesBadUtf16 splices in by
// hand.
std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = NextUtf8Char(text, pos);
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// Writes a byte order mark (U+FEFF) and then every unit as two bytes, low byte first unless
// bigEndian is set. So 'T' (0x0054) becomes 54 00 in little-endian and 00 54 in big-endian, and
// the mark becomes FF FE or FE FF. The result is always an even number of bytes, which is why the
// odd-length case appends its extra byte afterwards.
std::vector<std::byte> Utf16Bytes(std::u16string_view units, bool bigEndian) {
  std::vector<std::byte> bytes;
  for (const char16_t unit : u"\uFEFF" + std::u16string(units)) {  // the mark first, in the same order
    const auto low = static_cast<std::byte>(unit & 0xFF), high = static_cast<std::byte>(unit >> 8);
    bytes.push_back(bigEndian ? high : low);
    bytes.push_back(bigEndian ? low : high);
  }
  return bytes;
}

// Builds the bytes of one test document in the chosen form. Both UTF-16 forms go through
// Utf8ToUtf16 and Utf16Bytes. The UTF-8 forms copy the text as it is, with the mark EF BB BF in
// front only for Utf8WithMark.
std::vector<std::byte> Encode(std::string_view utf8, TForm form) {
  if (form == TForm::Utf16Le || form == TForm::Utf16Be) return Utf16Bytes(Utf8ToUtf16(utf8), form == TForm::Utf16Be);
  const std::string mark = form == TForm::Utf8WithMark ? "\xEF\xBB\xBF" : "";
  const std::string text = mark + std::string(utf8);
  // The bytes are copied into the returned vector before text goes out of scope, so the result
  // never points into the local string.
  const auto* first = reinterpret_cast<const std::byte*>(text.data());
  return std::vector<std::byte>(first, first + text.size());
}

// Reads plain UTF-8 without a mark. The table tests use it where only the document's content is
// under test, not its encoding.
TTaskFile Read(std::string_view utf8) { return ReadTaskFile(Encode(utf8, TForm::Utf8)); }

// Everything read, in one line a failed comparison shows whole.
std::string Summary(const TTaskFile& task) {
  // Lists the fields in a fixed order. Each trigger name is followed by a comma, so an empty list
  // leaves "triggers= actions=" with nothing between them.
  std::string out = "uri=" + task.Uri + " author=" + task.Author + " description=" + task.Description;
  // The two flags print as words, so a task that sets nothing reads "enabled shown", as kNothing
  // expects.
  out += task.Enabled ? " enabled" : " disabled";
  out += task.Hidden ? " hidden" : " shown";
  out += " triggers=";
  for (const std::string& trigger : task.Triggers) out += trigger + ",";
  out += " actions=";
  for (const TTaskAction& action : task.Actions) {
    // IsExec picks which half of the action is printed: exec[Command|Arguments|WorkingDirectory]
    // or com[ClassId|Data]. Consecutive actions are written with no separator between them.
    if (action.IsExec)
      out += "exec[" + action.Exec.Command + "|" + action.Exec.Arguments + "|" + action.Exec.WorkingDirectory + "]";
    else
      out += "com[" + action.Com.ClassId + "|" + action.Com.Data + "]";
  }
  return out;
}

// Checks every text the reader hands out is UTF-8 that decodes back to itself.
bool AllTextsAreUtf8(const TTaskFile& task) {
  // Error is collected along with the read fields, so a fault message must be valid UTF-8 as well.
  std::vector<const std::string*> texts = {&task.Uri, &task.Author, &task.Description, &task.Error};
  for (const std::string& trigger : task.Triggers) texts.push_back(&trigger);
  // Both the Exec and the Com strings of every action are checked, whatever IsExec says, so
  // neither half can hold stray bytes.
  for (const TTaskAction& action : task.Actions)
    for (const std::string* text : {&action.Exec.Command, &action.Exec.Arguments, &action.Exec.WorkingDirectory,
                                    &action.Com.ClassId, &action.Com.Data})
      texts.push_back(text);
  for (const std::string* text : texts) {
    for (std::size_t pos = 0; pos < text->size();) {
      const std::size_t start = pos;
      // Only a replacement result that consumed a single byte counts as a fault. A replacement
      // character written out in full in the text takes more than one byte, so it is not mistaken
      // for bad input.
      if (NextUtf8Char(*text, pos) == kReplacementChar && pos - start == 1) return false;
    }
  }
  return true;
}

// A task as Windows writes one, with lines ending in CR LF.
std::string WindowsTask() {
  // Adjacent literals splice byte escapes between raw strings, because a raw string cannot hold
  // escapes. The declaration says UTF-16, but ReadsWindowsTaskInEveryEncoding expects all four
  // forms to read without error, so the declared encoding need not match the bytes. The task is
  // disabled and hidden only in Settings; its triggers' own Enabled elements say true.
  std::string task = R"(<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.4" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <RegistrationInfo>
    <Date>2023-04-11T09:12:44.1234567</Date>
    <Author>CONTOSO\Zo)" "\xC3\xAB" R"(</Author>
    <Description>Keeps the )" "\xF0\x9F\x8D\x80" R"( updater current</Description>
    <URI>\Contoso\Updater</URI>
  </RegistrationInfo>
  <Triggers>
    <LogonTrigger>
      <Enabled>true</Enabled>
      <UserId>CONTOSO\zoe</UserId>
    </LogonTrigger>
    <TimeTrigger>
      <Repetition>
        <Interval>PT1H</Interval>
        <StopAtDurationEnd>false</StopAtDurationEnd>
      </Repetition>
      <StartBoundary>2023-04-11T09:00:00</StartBoundary>
      <Enabled>true</Enabled>
    </TimeTrigger>
  </Triggers>
  <Principals>
    <Principal id="Author">
      <UserId>S-1-5-21-3623811015-3361044348-30300820-1001</UserId>
      <LogonType>InteractiveToken</LogonType>
      <RunLevel>LeastPrivilege</RunLevel>
    </Principal>
  </Principals>
  <Settings>
    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>
    <DisallowStartIfOnBatteries>true</DisallowStartIfOnBatteries>
    <IdleSettings>
      <StopOnIdleEnd>true</StopOnIdleEnd>
      <RestartOnIdle>false</RestartOnIdle>
    </IdleSettings>
    <AllowStartOnDemand>true</AllowStartOnDemand>
    <Enabled>false</Enabled>
    <Hidden>true</Hidden>
    <ExecutionTimeLimit>PT72H</ExecutionTimeLimit>
    <Priority>7</Priority>
  </Settings>
  <Actions Context="Author">
    <Exec>
      <Command>"C:\Program Files\Contoso\updater.exe"</Command>
      <Arguments>/silent /task</Arguments>
    </Exec>
    <Exec>
      <Command>%windir%\system32\cmd.exe</Command>
      <Arguments>/c start "" "%APPDATA%\x.js"</Arguments>
      <WorkingDirectory>%TEMP%</WorkingDirectory>
    </Exec>
    <ComHandler>
      <ClassId>{2D5B6F7C-1A2B-4C3D-8E9F-0A1B2C3D4E5F}</ClassId>
      <Data><![CDATA[<Args>run</Args>]]></Data>
    </ComHandler>
  </Actions>
</Task>
)";
  // The raw string's lines end in LF alone, so each LF is widened to CR LF.
  std::string crlf;
  for (const char c : task) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

// The expected reading of WindowsTask. The URI, author and description come from RegistrationInfo,
// and "disabled hidden" comes from Settings alone. The first Exec has no WorkingDirectory, so its
// third field is empty. The command keeps its quotes, and the CDATA inside Data comes out as its
// literal markup. Date, Principals and the other settings do not appear.
const std::string kWindowsTaskSummary =
    "uri=\\Contoso\\Updater author=CONTOSO\\Zo\xC3\xAB description=Keeps the \xF0\x9F\x8D\x80 updater current"
    " disabled hidden triggers=LogonTrigger,TimeTrigger,"
    " actions=exec[\"C:\\Program Files\\Contoso\\updater.exe\"|/silent /task|]"
    "exec[%windir%\\system32\\cmd.exe|/c start \"\" \"%APPDATA%\\x.js\"|%TEMP%]"
    "com[{2D5B6F7C-1A2B-4C3D-8E9F-0A1B2C3D4E5F}|<Args>run</Args>]";

// Every TForm, used by both the encoding test and the cut test.
constexpr TForm kForms[] = {TForm::Utf16Le, TForm::Utf16Be, TForm::Utf8WithMark, TForm::Utf8};

// The same document must give a summary identical to kWindowsTaskSummary in every form, with no
// error.
TEST(TaskFile, ReadsWindowsTaskInEveryEncoding) {
  for (const TForm form : kForms) {
    const TTaskFile task = ReadTaskFile(Encode(WindowsTask(), form));
    EXPECT_EQ(task.Error, "") << FormName(form);
    EXPECT_EQ(Summary(task), kWindowsTaskSummary) << FormName(form);
  }
}

// The summary of a task with defaults and nothing read.
const std::string kNothing = "uri= author= description= enabled shown triggers= actions=";

// Each document here is well formed, so the reader must finish with an empty Error and the exact
// summary listed.
TEST(TaskFile, ReadsTextsAndSkipsTheRest) {
  struct Case {
    const char* what;
    std::string document;
    std::string summary;
  };
  // Several rules are pinned by these cases: trimming strips blanks at the ends but keeps inner
  // runs; a repeated element keeps the last value; a prefix is dropped from a trigger name
  // (x:IdleTrigger lists as IdleTrigger); Settings values "false" and "0" disable the task, while
  // Hidden accepts "1" but not "yes"; and an element's text joins only its own pieces, so "C:\a"
  // and "\b" and ".exe" join into C:\a\b.exe.
  const Case cases[] = {
      {"entities and character references",
       "<Task><Actions><Exec><Command>C:\\a&amp;b\\&#x43;md&#46;exe</Command>"
       "<Arguments>&lt;&#65;&gt; &quot;&apos; &#233;&#x1F340;</Arguments></Exec></Actions></Task>",
       "uri= author= description= enabled shown triggers= actions="
       "exec[C:\\a&b\\Cmd.exe|<A> \"' \xC3\xA9\xF0\x9F\x8D\x80|]"},
      {"CDATA mixed with text, its markup and references kept as written",
       "<Task><Actions><Exec><Command><![CDATA[C:\\x.exe]]></Command>"
       "<Arguments>-a <![CDATA[<b>&amp;]]]]><![CDATA[>]]> -c</Arguments></Exec></Actions></Task>",
       "uri= author= description= enabled shown triggers= actions=exec[C:\\x.exe|-a <b>&amp;]]> -c|]"},
      {"whitespace around texts trimmed, inside kept",
       "<Task>\n<Actions>\n<Exec>\n<Command>\r\n\t  C:\\x.exe \r\n</Command><Arguments>  a  b\t</Arguments>"
       "<WorkingDirectory> C:\\ </WorkingDirectory></Exec></Actions>\n"
       "<Settings><Enabled> false\n</Enabled><Hidden>\t1 </Hidden></Settings></Task>",
       "uri= author= description= disabled hidden triggers= actions=exec[C:\\x.exe|a  b|C:\\]"},
      {"a reference to a blank is trimmed like one",
       "<Task><Actions><Exec><Command>&#32;x.exe&#x20;</Command></Exec></Actions></Task>",
       "uri= author= description= enabled shown triggers= actions=exec[x.exe||]"},
      {"unknown elements at any depth, and known names out of place",
       "<Task><Foo a='1'><Actions><Exec><Command>no</Command></Exec></Actions><Bar/></Foo>"
       "<Actions><SendEmail><Server>mail</Server></SendEmail>"
       "<Exec><Command>yes</Command><Extra><Command>nested</Command></Extra></Exec>"
       "<ShowMessage><Title>t</Title></ShowMessage></Actions>"
       "<RegistrationInfo><Source><Author>not the author</Author></Source></RegistrationInfo></Task>",
       "uri= author= description= enabled shown triggers= actions=exec[yes||]"},
      {"only an element's own text: a nested element's and a comment's are left out",
       "<Task><Actions><Exec><Command>C:\\a<x>hidden</x>\\b<!-- c -->.exe<?pi d?></Command></Exec></Actions></Task>",
       "uri= author= description= enabled shown triggers= actions=exec[C:\\a\\b.exe||]"},
      {"a repeated element: the last one is kept",
       "<Task><Actions><Exec><Command>first</Command><Command>second</Command></Exec></Actions></Task>",
       "uri= author= description= enabled shown triggers= actions=exec[second||]"},
      {"namespace prefixes",
       "<t:Task xmlns:t='http://schemas.microsoft.com/windows/2004/02/mit/task'><t:Actions><t:Exec>"
       "<t:Command>x.exe</t:Command></t:Exec><t:ComHandler><t:ClassId>{1}</t:ClassId></t:ComHandler>"
       "</t:Actions></t:Task>",
       "uri= author= description= enabled shown triggers= actions=exec[x.exe||]com[{1}|]"},
      {"names match in their own case only",
       "<Task><actions><exec><command>x.exe</command></exec></actions><Settings><enabled>false</enabled>"
       "</Settings></Task>",
       kNothing},
      {"an empty Actions, empty elements",
       "<Task><Actions Context=\"Author\"/><Triggers/><RegistrationInfo><URI/></RegistrationInfo></Task>", kNothing},
      {"empty actions are still actions",
       "<Task><Actions><Exec/><ComHandler></ComHandler></Actions></Task>",
       "uri= author= description= enabled shown triggers= actions=exec[||]com[|]"},
      {"every trigger kind in order; a trigger's Enabled is not the task's",
       "<Task><Triggers><BootTrigger><Enabled>false</Enabled></BootTrigger><EventTrigger><Subscription>"
       "&lt;QueryList/&gt;</Subscription></EventTrigger><SessionStateChangeTrigger/><x:IdleTrigger xmlns:x='u'/>"
       "</Triggers></Task>",
       "uri= author= description= enabled shown triggers=BootTrigger,EventTrigger,SessionStateChangeTrigger,"
       "IdleTrigger, actions="},
      {"the schema's other booleans and a value it does not know",
       "<Task><Settings><Enabled>0</Enabled><Hidden>yes</Hidden></Settings></Task>",
       "uri= author= description= disabled shown triggers= actions="},
      {"a ComHandler's Data escaped as markup",
       "<Task><Actions><ComHandler><ClassId> {A} </ClassId><Data>&lt;Cmd arg=&quot;1&quot;/&gt;</Data>"
       "</ComHandler></Actions></Task>",
       "uri= author= description= enabled shown triggers= actions=com[{A}|<Cmd arg=\"1\"/>]"},
      {"comments, instructions and blanks around the root; attributes of every form",
       "\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- a - b - -->\n<?stylesheet x?>\n"
       "<Task  a = \"&lt;'&#x41;\"\tb='\"' c=''\n/>\n<!-- after -->\n<?end?>\n",
       kNothing},
      {"an end tag with blanks before its '>'",
       "<Task><Actions ><Exec\n><Command>x</Command   ></Exec\t></Actions></Task  >",
       "uri= author= description= enabled shown triggers= actions=exec[x||]"},
  };
  // Each case's label is streamed so a failure names the rule that broke.
  for (const Case& c : cases) {
    const TTaskFile task = Read(c.document);
    EXPECT_EQ(task.Error, "") << c.what;
    EXPECT_EQ(Summary(task), c.summary) << c.what;
  }
}

// Every document here must produce an error containing the listed words. Whatever was read up to
// the fault must still be valid UTF-8.
TEST(TaskFile, RefusesWhatIsNotAWellFormedTask) {
  struct Case {
    const char* what;
    std::string document;
    const char* error;  // what the error text must hold
  };
  // A few cases guard edges: a hex reference of a hundred F digits must be refused rather than
  // wrap into an allowed value. UTF-16 without its mark is read as UTF-8, so its zero bytes fail
  // as a disallowed character. A DTD is refused outright, even when its entity is never used.
  const Case cases[] = {
      {"a DTD declaring an entity",
       "<?xml version='1.0'?><!DOCTYPE Task [<!ENTITY x \"evil.exe\">]><Task><Actions><Exec><Command>&x;</Command>"
       "</Exec></Actions></Task>",
       "DTDs are not read"},
      {"a DTD naming an external file", "<!DOCTYPE Task SYSTEM \"file:///c:/x.dtd\"><Task/>", "DTDs are not read"},
      {"a DTD inside the root", "<Task><!DOCTYPE Task></Task>", "DTDs are not read"},
      {"an entity no DTD declares", "<Task><Actions><Exec><Command>&x;</Command></Exec></Actions></Task>", "entity"},
      {"an entity without its ';'", "<Task>&amp</Task>", "entity reference"},
      {"a bare '&'", "<Task>a & b</Task>", "entity reference"},
      {"mismatched tags", "<Task><Actions></Task></Actions>", "does not match"},
      {"an end tag of another case", "<Task><Actions></actions></Task>", "does not match"},
      {"an end tag of another prefix", "<a:Task><b:Actions></a:Actions></a:Task>", "does not match"},
      {"an end tag with an attribute", "<Task></Task a='1'>", "more than a name"},
      {"text after the root", "<Task/>trailing", "after the root"},
      {"a second root", "<Task></Task><Task/>", "after the root"},
      {"text before the root", "x<Task/>", "before the root"},
      {"an end tag first", "</Task>", "before the root"},
      {"another root", "<Tasks><Actions/></Tasks>", "not Task"},
      {"a root of another case", "<task/>", "not Task"},
      {"no root at all", "<?xml version='1.0'?>\r\n<!-- nothing -->\r\n", "ends before the root"},
      {"nothing", "", "ends before the root"},
      {"a reference to 0", "<Task>&#0;</Task>", "does not allow"},
      {"a reference to 0 in hex", "<Task>&#x00;</Task>", "does not allow"},
      {"a reference to a surrogate", "<Task>&#xD800;</Task>", "does not allow"},
      {"a reference past Unicode", "<Task>&#x110000;</Task>", "does not allow"},
      {"a reference of many digits", "<Task>&#x" + std::string(100, 'F') + ";</Task>", "does not allow"},
      {"a reference to a control character", "<Task>&#27;</Task>", "does not allow"},
      {"a reference to U+FFFF", "<Task>&#65535;</Task>", "does not allow"},
      {"a reference without digits", "<Task>&#;</Task>", "character reference"},
      {"a hex reference without digits", "<Task>&#x;</Task>", "character reference"},
      {"a hex reference with a capital X", "<Task>&#X41;</Task>", "character reference"},
      {"a decimal reference with hex digits", "<Task>&#4A;</Task>", "character reference"},
      {"a bad reference in an attribute", "<Task a='&#0;'/>", "does not allow"},
      {"an unquoted attribute", "<Task a=b/>", "without quotes"},
      {"an attribute without a value", "<Task a/>", "without a value"},
      {"attributes not apart", "<Task a='1'b='2'/>", "not set apart"},
      {"'<' in an attribute", "<Task a='<'/>", "inside an attribute"},
      {"']]>' in text", "<Task>a]]>b</Task>", "outside a CDATA"},
      {"'--' in a comment", "<Task><!-- a -- b --></Task>", "\"--\" inside a comment"},
      {"a comment ending in '--->'", "<Task><!-- a ---></Task>", "\"--\" inside a comment"},
      {"a declaration of another kind", "<Task><!ELEMENT x></Task>", "declaration"},
      {"CDATA outside the root", "<![CDATA[x]]><Task/>", "declaration"},
      {"a tag without a name", "<Task>< Actions/></Task>", "without a name"},
      {"a processing instruction without a target", "<? x?><Task/>", "without a target"},
      {"a stray '/' in a tag", "<Task / >", "'/' inside a tag"},
      {"a NUL character", std::string("<Task>\0</Task>", 14), "does not allow"},
      {"a control character", "<Task>\x01</Task>", "does not allow"},
      {"U+FFFE", "<Task>\xEF\xBF\xBE</Task>", "does not allow"},
      {"a cut UTF-8 character", "<Task>\xC3</Task>", "not valid UTF-8"},
      {"an overlong UTF-8 '/'", "<Task>\xC0\xAF</Task>", "not valid UTF-8"},
      {"a surrogate in UTF-8", "<Task>\xED\xA0\x80</Task>", "not valid UTF-8"},
      {"UTF-16 without its mark", std::string("<\0T\0a\0s\0k\0/\0>\0", 14), "does not allow"},
      {"an unterminated comment", "<Task><!-- x </Task>", "ends inside a comment"},
      {"an unterminated CDATA section", "<Task><![CDATA[x</Task>", "ends inside a CDATA"},
      {"an unterminated attribute", "<Task a='x>", "ends inside an attribute"},
      {"an unterminated instruction", "<?xml version='1.0'", "ends inside a processing"},
      {"an unclosed root", "<Task><Actions/>", "ends before the root element is closed"},
  };
  // AllTextsAreUtf8 is checked after every refusal, because a fault can come mid-character or
  // mid-reference.
  for (const Case& c : cases) {
    const TTaskFile task = Read(c.document);
    EXPECT_THAT(task.Error, HasSubstr(c.error)) << c.what;
    EXPECT_TRUE(AllTextsAreUtf8(task)) << c.what;
  }
}

// A fault does not drop what came before it. Actions finished before the fault stay. A command
// text cut at the end of the file keeps what was read, trimmed: " c.e" becomes c.e. A fault found
// after the root closed is still reported, with the root's content kept.
TEST(TaskFile, KeepsWhatWasReadBeforeAFault) {
  struct Case {
    const char* what;
    std::string document;
    std::string summary;
    const char* error;
  };
  // An open task holding two complete Exec elements and not yet closed. Each case appends its own
  // fault after it.
  const std::string twoActions =
      "<Task><Actions><Exec><Command>a.exe</Command></Exec><Exec><Command>b.exe</Command></Exec>";
  const Case cases[] = {
      {"a mismatched tag after two actions", twoActions + "</Oops></Task>",
       "uri= author= description= enabled shown triggers= actions=exec[a.exe||]exec[b.exe||]", "does not match"},
      {"a cut inside a command", twoActions + "<Exec><Command> c.e",
       "uri= author= description= enabled shown triggers= actions=exec[a.exe||]exec[b.exe||]exec[c.e||]",
       "ends before the root"},
      {"invalid UTF-8 after an action", twoActions + "\xFF</Actions></Task>",
       "uri= author= description= enabled shown triggers= actions=exec[a.exe||]exec[b.exe||]", "not valid UTF-8"},
      // The first fault is named: the tag before the bad byte, not the byte.
      {"a fault before invalid UTF-8", "<Task><Actions></Task>\xFF",
       "uri= author= description= enabled shown triggers= actions=", "does not match"},
      {"invalid UTF-8 after the root", "<Task><Settings><Hidden>true</Hidden></Settings></Task>\n\xFF",
       "uri= author= description= enabled hidden triggers= actions=", "not valid UTF-8"},
      // A half-read setting is not taken: "fal" is not "false".
      {"a cut inside a setting", "<Task><Settings><Enabled>fal",
       "uri= author= description= enabled shown triggers= actions=", "ends before the root"},
  };
  // Both the error and the partial summary are compared, so losing or inventing an action fails
  // either way.
  for (const Case& c : cases) {
    const TTaskFile task = Read(c.document);
    EXPECT_THAT(task.Error, HasSubstr(c.error)) << c.what;
    EXPECT_EQ(Summary(task), c.summary) << c.what;
  }
}

TEST(TaskFile, RefusesBadUtf16) {
  // The source of the spliced documents, and also the expected reading when a valid pair is added.
  const std::u16string good = Utf8ToUtf16("<Task><Actions><Exec><Command>a.exe</Command></Exec></Actions></Task>");
  // This is a position in UTF-16 units, so each splice lands right before the command's text.
  const std::size_t command = good.find(u"a.exe");
  struct Case {
    const char* what;
    std::u16string units;
    const char* error;
  };
  // These cover a lone high surrogate, a lone low surrogate, a pair in reversed order, a high
  // surrogate at the very end of the input, and a NUL unit. Each must be refused in both byte
  // orders.
  const Case cases[] = {
      {"a lone high surrogate", good.substr(0, command) + u'\xD83C' + good.substr(command), "lone surrogate"},
      {"a lone low surrogate", good.substr(0, command) + u'\xDF40' + good.substr(command), "lone surrogate"},
      {"surrogates in the wrong order", good.substr(0, command) + u"\xDF40\xD83C" + good.substr(command),
       "lone surrogate"},
      {"a high surrogate last", good + u'\xD83C', "lone surrogate"},
      {"a NUL", good.substr(0, command) + u'\0' + good.substr(command), "does not allow"},
  };
  // Utf16Bytes writes the mark first, so the reader sees correctly marked UTF-16 in each order.
  for (const bool bigEndian : {false, true}) {
    for (const Case& c : cases) {
      const TTaskFile task = ReadTaskFile(Utf16Bytes(c.units, bigEndian));
      EXPECT_THAT(task.Error, HasSubstr(c.error)) << c.what;
      EXPECT_TRUE(AllTextsAreUtf8(task)) << c.what;
    }
    // A pair is one character; a byte left over is half of one.
    const std::u16string pair = good.substr(0, command) + u"\xD83C\xDF40" + good.substr(command);
    // at(0) throws if no action was read, so a refused pair fails the test instead of reading out
    // of range.
    EXPECT_EQ(ReadTaskFile(Utf16Bytes(pair, bigEndian)).Actions.at(0).Exec.Command, "\xF0\x9F\x8D\x80" "a.exe");
    // An even-length document plus one byte leaves half a unit at the end.
    std::vector<std::byte> odd = Utf16Bytes(good, bigEndian);
    odd.push_back(std::byte{0x20});
    const TTaskFile task = ReadTaskFile(odd);
    EXPECT_THAT(task.Error, HasSubstr("half a character"));
    // The one action read before the trailing byte is still kept.
    EXPECT_EQ(task.Actions.size(), 1u);
  }
}

// Every cut of the Windows task, in every encoding: no crash, only UTF-8 out,
// and an error for each cut that ends before the root's end tag does.
TEST(TaskFile, EveryCutOfATaskBeforeItsEndIsAnError) {
  // Cuts are made in this document's encoded bytes, so every byte offset of every form is tried.
  const std::string document = WindowsTask();
  // 7 is the length of "</Task>", so the prefix ends just after the root's end tag and leaves out
  // the final CR LF.
  const std::string throughRoot = document.substr(0, document.find("</Task>") + 7);
  for (const TForm form : kForms) {
    const std::vector<std::byte> bytes = Encode(document, form);
    // Measured in the same form, mark included, so rootEnd is the first cut that holds the whole
    // root.
    const std::size_t rootEnd = Encode(throughRoot, form).size();
    // Every prefix from empty to the whole file. first(cut) takes a view of the prefix without
    // copying it.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      const TTaskFile task = ReadTaskFile(std::span(bytes).first(cut));
      EXPECT_TRUE(AllTextsAreUtf8(task)) << FormName(form) << " cut at " << cut;
      // No cut may yield more actions than the three the whole task holds.
      EXPECT_LE(task.Actions.size(), 3u) << FormName(form) << " cut at " << cut;
      // In UTF-16, an odd cut splits a unit. After the root that leaves half a character, which
      // RefusesBadUtf16 shows is an error, so those cuts skip the clean-read checks.
      const bool halfUnit = (form == TForm::Utf16Le || form == TForm::Utf16Be) && cut % 2 != 0;
      // Each cut short of the end tag must report an error. From rootEnd on, a trailing CR or CR
      // LF must read cleanly with the full summary.
      if (cut < rootEnd) {
        EXPECT_NE(task.Error, "") << FormName(form) << " cut at " << cut;
      } else if (!halfUnit) {
        EXPECT_EQ(task.Error, "") << FormName(form) << " cut at " << cut;
        EXPECT_EQ(Summary(task), kWindowsTaskSummary) << FormName(form) << " cut at " << cut;
      }
    }
  }
}

// A task of `count` elements: the root and empty children.
std::string TaskOfElements(std::size_t count) {
  // The root plus count - 1 empty children, so exactly count elements when count is at least 1.
  std::string document = "<Task>";
  for (std::size_t i = 1; i < count; ++i) document += "<a/>";
  return document + "</Task>";
}

// `depth` elements nested, the root outermost.
std::string TaskOfDepth(std::size_t depth, std::string_view name = "a") {
  // The root plus depth - 1 nested elements of the given name. Long names let the file approach
  // the size cap while staying within the depth cap.
  std::string document = "<Task>";
  for (std::size_t i = 1; i < depth; ++i) document += "<" + std::string(name) + ">";
  for (std::size_t i = 1; i < depth; ++i) document += "</" + std::string(name) + ">";
  return document + "</Task>";
}

// A document of exactly `size` bytes: a task padded with trailing blanks.
std::string TaskOfSize(std::size_t size) {
  // The size passed in must not be below this document's length, since resize would otherwise cut
  // the document. The padding is LF, which a finished root allows after it.
  std::string document = "<Task><Actions><Exec><Command>x.exe</Command></Exec></Actions></Task>";
  document.resize(size, '\n');
  return document;
}

// Each cap is tried exactly at its limit, which must read cleanly, and one past it, which must
// fail.
TEST(TaskFile, CapsHoldAtTheirEdges) {
  struct Case {
    const char* what;
    std::string document;
    const char* error;  // empty: read whole
  };
  const Case cases[] = {
      {"the largest file", TaskOfSize(kMaxTaskFileBytes), ""},
      {"a byte larger", TaskOfSize(kMaxTaskFileBytes + 1), "larger than"},
      {"the deepest nesting", TaskOfDepth(kMaxTaskXmlDepth), ""},
      {"one deeper", TaskOfDepth(kMaxTaskXmlDepth + 1), "deeper than 32"},
      {"the most elements", TaskOfElements(kMaxTaskXmlElements), ""},
      {"one more", TaskOfElements(kMaxTaskXmlElements + 1), "more than 16384 elements"},
  };
  for (const Case& c : cases) {
    const TTaskFile task = Read(c.document);
    // An empty error text marks a case that must read whole.
    if (*c.error == '\0')
      EXPECT_EQ(task.Error, "") << c.what;
    else
      EXPECT_THAT(task.Error, HasSubstr(c.error)) << c.what;
  }
  // A file over the cap is not read at all, whatever it holds.
  EXPECT_TRUE(Read(TaskOfSize(kMaxTaskFileBytes + 1)).Actions.empty());
  // The file exactly at the cap yields its one action. So the empty result above comes from the
  // size check alone, not from the padding.
  EXPECT_EQ(Read(TaskOfSize(kMaxTaskFileBytes)).Actions.size(), 1u);
}

// `unit` repeated up to `size` bytes or a little past.
std::string Repeat(std::string_view unit, std::size_t size) {
  // Appends whole units, so the result can pass size by less than one unit. Callers leave room for
  // that.
  std::string text;
  while (text.size() < size) text += unit;
  return text;
}

// Files near the size cap made of what a careless reader would walk again and
// again: each must read in one pass (a quadratic walk would not end within the
// test's time limit).
TEST(TaskFile, HostileFilesReadInLinearTime) {
  // 100 bytes are kept back for the wrapping tags and Repeat's overshoot. The assertion below
  // checks the total stays under the cap.
  const std::size_t room = kMaxTaskFileBytes - 100;
  const std::string command = "<Task><Actions><Exec><Command>";
  const std::string commandEnd = "</Command></Exec></Actions></Task>";
  struct Case {
    const char* what;
    std::string document;
    const char* error;  // empty: read whole
  };
  // Each case is made of what a reader might rescan: runs of ']' that never complete "]]>", long
  // strings of references and attributes, unterminated constructs, and a reference padded with
  // leading zeros that must still read as 65. For the nested names, dividing room by 2*depth + 2
  // keeps the 2*(depth - 1) copies of the name, plus their brackets, inside room.
  const Case cases[] = {
      {"a command of ']'", command + std::string(room, ']') + commandEnd, ""},
      {"a command of references", command + Repeat("&amp;&#x41;", room) + commandEnd, ""},
      {"a tag of attributes", "<Task" + Repeat(" a='&lt;'", room) + "/>", ""},
      {"many comments", "<Task>" + Repeat("<!-- - -->", room) + "</Task>", ""},
      {"an unterminated comment of '-x'", "<Task><!--" + Repeat("-x", room), "ends inside a comment"},
      {"many CDATA openings, none closed", "<Task>" + Repeat("<![CDATA[ ]]", room), "ends inside a CDATA"},
      {"an instruction of '?' never closed", "<Task><?pi " + Repeat("?", room), "ends inside a processing"},
      {"nested long names", TaskOfDepth(kMaxTaskXmlDepth, std::string(room / (2 * kMaxTaskXmlDepth + 2), 'n')), ""},
      {"a reference of endless zeros", "<Task>&#" + std::string(room, '0') + "65;</Task>", ""},
  };
  for (const Case& c : cases) {
    // ASSERT stops the test if a case grows past the cap, since that case would then test the size
    // refusal rather than the one-pass read.
    ASSERT_LE(c.document.size(), kMaxTaskFileBytes) << c.what;
    const TTaskFile task = Read(c.document);
    if (*c.error == '\0')
      EXPECT_EQ(task.Error, "") << c.what;
    else
      EXPECT_THAT(task.Error, HasSubstr(c.error)) << c.what;
  }
}

}  // namespace
