#include "util/uCommandFile.h"

#include <algorithm>
#include <array>

#include "util/uCommandLine.h"
#include "util/uText.h"
#include "util/uUtils.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Extensions of files the system starts, loads or hands to a host: when no
// prefix of an unquoted line exists, the shortest one ending in one of these is
// the name the line means.
constexpr std::array<std::string_view, 19> kExecutableExtensions = {
    ".exe", ".com", ".bat", ".cmd", ".pif", ".scr", ".dll", ".ocx", ".cpl", ".vbs",
    ".vbe", ".js",  ".jse", ".wsf", ".hta", ".ps1", ".msc", ".lnk", ".sys"};

// Blanks and control characters separate parameters, as in CommandLineParam.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view SkipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return text.substr(i);
}

// Takes the next parameter off the text: blanks skipped, then up to the next
// blank outside double quotes. The quotes stay in what is returned.
std::string_view TakeParam(std::string_view& text) {
  text = SkipBlanks(text);
  bool quoted = false;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && IsBlank(text[i])) {
      break;
    }
  }
  const std::string_view param = text.substr(0, i);
  text.remove_prefix(i);
  return param;
}

// The file name after the last backslash, colon or slash (the system reads a
// slash in a path as a backslash).
std::string NamePart(std::string_view path) {
  std::string name = ExtractFileNamePart(path);
  if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  return name;
}

bool HasExtension(std::string_view path) { return NamePart(path).find('.') != std::string::npos; }

bool HasExecutableExtension(std::string_view path) {
  const std::string name = NamePart(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string_view extension = std::string_view(name).substr(dot);
  return std::any_of(kExecutableExtensions.begin(), kExecutableExtensions.end(),
                     [&](std::string_view known) { return EqualsIgnoringAsciiCase(extension, known); });
}

// A drive ("C:..."), a root ("\x", "\\server\share") or a slash: the search
// path is never asked about such a name.
bool IsRooted(std::string_view path) {
  if (path.empty()) return false;
  if (path.front() == '\\' || path.front() == '/') return true;
  return path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path.front());
}

// How the name of one kind of file is read and looked for.
struct TNameRules {
  // Tried after a name that has none: the system starts "notepad" as
  // notepad.exe and loads "shell32" as shell32.dll; script hosts add nothing.
  std::string_view DefaultExtension;
  // Ends the name wherever it stands, in quotes or not (rundll32's comma before
  // the entry point); zero for none.
  char EndsAt = '\0';
};

constexpr TNameRules kProgramName{".exe"};
constexpr TNameRules kLibraryName{".dll"};
constexpr TNameRules kRundllLibraryName{".dll", ','};
constexpr TNameRules kScriptName{};

// The prefixes of an unquoted line that end before a blank, shortest first, as
// CreateProcess tries them: "C:\Program Files\A B\x.exe /q" gives "C:\Program",
// "C:\Program Files\A", "C:\Program Files\A B\x.exe" and the whole line. A run
// of blanks ends one prefix. Stops after kMaxCommandPrefixes and before a
// prefix longer than kMaxCommandCandidateLength.
class TPrefixWalk {
 public:
  explicit TPrefixWalk(std::string_view text) : text_(text) { Step(); }
  bool Done() const { return done_; }
  void Next() { Step(); }
  std::string_view Prefix() const { return text_.substr(0, end_); }
  std::string_view Rest() const { return text_.substr(end_); }
  // The next word cannot go on with a file name: a switch (a slash, which no
  // name in a path can hold, or a dash before a letter: "-nop"; a lone dash is
  // common in names, "app - Copy.exe"), or a path of its own (a drive, a
  // backslash, a quote: no folder name ends in a blank).
  bool ArgumentFollows() const {
    const std::string_view next = SkipBlanks(Rest());
    if (next.empty()) return false;
    if (next.front() == '/' || next.front() == '\\' || next.front() == '"') return true;
    if (next.front() == '-') return next.size() > 1 && IsAsciiLetter(next[1]);
    return IsRooted(next);
  }

 private:
  void Step() {
    std::size_t i = end_;
    while (i < text_.size() && IsBlank(text_[i])) ++i;
    if (i == text_.size() || taken_ == kMaxCommandPrefixes) {
      done_ = true;
      return;
    }
    while (i < text_.size() && !IsBlank(text_[i])) ++i;
    if (i > kMaxCommandCandidateLength) {
      done_ = true;
      return;
    }
    end_ = i;
    ++taken_;
  }

  std::string_view text_;
  std::size_t end_ = 0;
  std::size_t taken_ = 0;
  bool done_ = false;
};

// What a host program is given to run.
enum class TArgumentKind {
  None,     // nothing but the host itself: an inline command, a URL, no argument
  File,     // a file to be found by its name rules (Text starts with it)
  Command,  // a whole command line, resolved again, hosts and all (cmd's)
};

struct THostArgument {
  TArgumentKind Kind = TArgumentKind::None;
  std::string Text;
};

// Whether a name (no quotes) is a program the system would find; the one
// question about the system a host's rules ask.
using TProgramCheck = std::function<bool(std::string_view name)>;

// The file at the start of the text, blanks skipped; none when nothing follows.
THostArgument FileArgument(std::string_view text) {
  text = SkipBlanks(text);
  if (text.empty()) return {};
  return {TArgumentKind::File, std::string(text)};
}

// rundll32 file.dll,Entry args: the library before the comma (the name rules cut there).
THostArgument Rundll32Argument(std::string_view args, const TProgramCheck&) { return FileArgument(args); }

// regsvr32 [/s] [/u] [/n] [/i[:cmd]] file.dll: the first parameter that is not a switch.
THostArgument Regsvr32Argument(std::string_view args, const TProgramCheck&) {
  while (true) {
    args = SkipBlanks(args);
    if (args.empty()) return {};
    if (args.front() != '/' && args.front() != '-') return FileArgument(args);
    TakeParam(args);
  }
}

// wscript/cscript [//B //Nologo //E:engine ...] file.vbs [args]: the host's own
// options have two slashes, the script's arguments after it one.
THostArgument ScriptHostArgument(std::string_view args, const TProgramCheck&) {
  while (true) {
    args = SkipBlanks(args);
    if (args.empty()) return {};
    if (!args.starts_with("//")) return FileArgument(args);
    TakeParam(args);
  }
}

// A URL scheme is two or more letters before a colon; one letter is a drive.
// Letters only, so "file.txt:x.hta" (a file's alternate stream) stays a file.
bool StartsWithUrlScheme(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsAsciiLetter(text[i])) ++i;
  return i >= 2 && i < text.size() && text[i] == ':';
}

// mshta file.hta, or mshta with a URL or inline script (http:, javascript:,
// vbscript:, about: ...), which leaves mshta itself as the file.
THostArgument MshtaArgument(std::string_view args, const TProgramCheck&) {
  args = SkipBlanks(args);
  std::string_view first = args;
  if (!first.empty() && first.front() == '"') first.remove_prefix(1);
  if (first.empty() || StartsWithUrlScheme(first)) return {};
  return FileArgument(args);
}

// PowerShell's own options, and what each one's parameter is.
enum class TPowerShellRole { Flag, Value, File, Command };
struct TPowerShellOption {
  std::string_view Name;   // lower case
  std::string_view Alias;  // a short form that is no prefix of the name
  TPowerShellRole Role;
};
// PowerShell takes any prefix of an option's name. Where a prefix fits several,
// the first row here is the one PowerShell takes: -c is -Command, -e is
// -EncodedCommand, -f is -File, -i (pwsh) is -Interactive, -w is -WindowStyle.
// An option not listed is taken as a flag.
constexpr TPowerShellOption kPowerShellOptions[] = {
    {"command", "", TPowerShellRole::Command},
    {"encodedcommand", "ec", TPowerShellRole::Command},
    {"file", "", TPowerShellRole::File},
    {"executionpolicy", "ep", TPowerShellRole::Value},
    {"encodedarguments", "ea", TPowerShellRole::Value},
    {"windowstyle", "", TPowerShellRole::Value},
    {"workingdirectory", "wd", TPowerShellRole::Value},
    {"interactive", "i", TPowerShellRole::Flag},
    {"inputformat", "if", TPowerShellRole::Value},
    {"outputformat", "of", TPowerShellRole::Value},
    {"configurationname", "", TPowerShellRole::Value},
    {"custompipename", "", TPowerShellRole::Value},
    {"psconsolefile", "", TPowerShellRole::Value},
    {"sta", "", TPowerShellRole::Flag},
    {"settingsfile", "", TPowerShellRole::Value},
    {"version", "", TPowerShellRole::Value},
};

TPowerShellRole PowerShellOptionRole(std::string_view name) {
  // A lone "-" reads the commands from standard input.
  if (name.empty()) return TPowerShellRole::Command;
  for (const TPowerShellOption& option : kPowerShellOptions) {
    if (EqualsIgnoringAsciiCase(name, option.Alias) || StartsWithIgnoringAsciiCase(option.Name, name))
      return option.Role;
  }
  return TPowerShellRole::Flag;
}

// powershell/pwsh [options] -File x.ps1 [args]. A first parameter that is no
// option is a command to powershell.exe and the script file to pwsh.exe.
THostArgument PowerShellArgumentOf(std::string_view args, TPowerShellRole firstPlainParameter) {
  while (true) {
    args = SkipBlanks(args);
    if (args.empty()) return {};
    if (args.front() != '-' && args.front() != '/')
      return firstPlainParameter == TPowerShellRole::File ? FileArgument(args) : THostArgument{};
    const std::string_view option = TakeParam(args);
    switch (PowerShellOptionRole(option.substr(1))) {
      case TPowerShellRole::Command: return {};
      case TPowerShellRole::File: return FileArgument(args);
      case TPowerShellRole::Value: TakeParam(args); break;
      case TPowerShellRole::Flag: break;
    }
  }
}

THostArgument PowerShellArgument(std::string_view args, const TProgramCheck&) {
  return PowerShellArgumentOf(args, TPowerShellRole::Command);
}
THostArgument PwshArgument(std::string_view args, const TProgramCheck&) {
  return PowerShellArgumentOf(args, TPowerShellRole::File);
}

// Characters that make cmd take the quotes around a command as its own.
bool IsCmdSpecial(char c) { return std::string_view("&<>()@^|").find(c) != npos; }

// cmd keeps the quotes of a command that starts with one and holds exactly
// two, with a blank and no special character between them, when the quoted
// text names a program: "C:\Program Files\x.exe" runs as named.
bool CmdKeepsQuotes(std::string_view command, const TProgramCheck& isProgram) {
  if (std::count(command.begin(), command.end(), '"') != 2) return false;
  const std::size_t close = command.find('"', 1);
  const std::string_view quoted = command.substr(1, close - 1);
  return std::any_of(quoted.begin(), quoted.end(), IsBlank) &&
         std::none_of(quoted.begin(), quoted.end(), IsCmdSpecial) && isProgram(quoted);
}

// The first command of a cmd line: cut before the first &, |, < or > outside
// quotes (a caret escapes the character after it).
std::string_view FirstCmdCommand(std::string_view command) {
  bool quoted = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '^') {
      ++i;
    } else if (!quoted && std::string_view("&|<>").find(c) != npos) {
      return command.substr(0, i);
    }
  }
  return command;
}

// start ["title"] [/switches] command: the command after start's own parameters.
// The first quoted parameter is always the window title; /D, /NODE and
// /AFFINITY take a value.
std::string_view AfterStart(std::string_view args) {
  args = SkipBlanks(args);
  if (!args.empty() && args.front() == '"') TakeParam(args);
  while (true) {
    args = SkipBlanks(args);
    if (args.empty() || args.front() != '/') return args;
    const std::string_view option = TakeParam(args);
    if (EqualsIgnoringAsciiCase(option, "/d") || EqualsIgnoringAsciiCase(option, "/node") ||
        EqualsIgnoringAsciiCase(option, "/affinity"))
      TakeParam(args);
  }
}

// cmd [/q /d /s /e:on ...] /c|/k command: the command, its quotes read as cmd reads them.
THostArgument CmdArgument(std::string_view args, const TProgramCheck& isProgram) {
  bool stripQuotes = false;  // /S: the outer quotes go, whatever they hold
  std::string_view command;
  while (true) {
    args = SkipBlanks(args);
    if (args.empty()) return {};
    if (args.front() != '/') {
      command = args;
      break;
    }
    const std::string_view at = args;
    const std::string_view option = TakeParam(args);
    const char letter = option.size() >= 2 ? LowerAsciiChar(option[1]) : '\0';
    if (letter == 'c' || letter == 'k' || letter == 'r') {
      command = at.substr(2);  // the command may follow the switch without a blank: /c"x.exe"
      break;
    }
    if (EqualsIgnoringAsciiCase(option, "/s")) stripQuotes = true;
  }
  std::string text(SkipBlanks(command));
  // Otherwise cmd removes the first quote and the last one of the line: how
  // ""C:\Program Files\x.exe" "arg"" reaches it.
  if (!text.empty() && text.front() == '"' && (stripQuotes || !CmdKeepsQuotes(text, isProgram))) {
    text.erase(0, 1);
    if (const std::size_t last = text.rfind('"'); last != std::string::npos) text.erase(last, 1);
  }
  std::string_view first = FirstCmdCommand(text);
  std::string_view afterWord = first;
  if (EqualsIgnoringAsciiCase(TakeParam(afterWord), "start")) first = AfterStart(afterWord);
  if (SkipBlanks(first).empty()) return {};
  return {TArgumentKind::Command, std::string(first)};
}

// The host programs whose argument is the file a line really starts, named
// without ".exe"; the name rules say how that argument is looked for.
struct THostRule {
  std::string_view Name;
  TNameRules ArgumentName;
  THostArgument (*Argument)(std::string_view args, const TProgramCheck& isProgram);
};
constexpr THostRule kHosts[] = {
    {"rundll32", kRundllLibraryName, Rundll32Argument},
    {"regsvr32", kLibraryName, Regsvr32Argument},
    {"cmd", kProgramName, CmdArgument},
    {"powershell", kScriptName, PowerShellArgument},
    {"pwsh", kScriptName, PwshArgument},
    {"wscript", kScriptName, ScriptHostArgument},
    {"cscript", kScriptName, ScriptHostArgument},
    {"mshta", kScriptName, MshtaArgument},
};

const THostRule* FindHost(std::string_view file) {
  const std::string fileName = NamePart(file);
  std::string_view name = fileName;
  constexpr std::string_view kExe = ".exe";
  if (name.size() > kExe.size() && EqualsIgnoringAsciiCase(name.substr(name.size() - kExe.size()), kExe))
    name.remove_suffix(kExe.size());
  for (const THostRule& host : kHosts) {
    if (EqualsIgnoringAsciiCase(name, host.Name)) return &host;
  }
  return nullptr;
}

// The file at the start of a command text, and the text after it.
struct TLeadingFile {
  std::string File;
  bool Exists = false;
  std::string_view Rest;  // the program's parameters (up to EndsAt, where the rules have one)
};

class TResolver {
 public:
  explicit TResolver(const TCommandEnvironment& env) : env_(env) {}

  TCommandFile Resolve(std::string_view line, int depth) const {
    const TLeadingFile program = LeadingFile(line, kProgramName);
    TCommandFile result{program.File, {}, program.Exists};
    if (program.File.empty() || depth >= kMaxCommandHostDepth) return result;
    const THostRule* host = FindHost(program.File);
    if (!host) return result;
    const THostArgument argument =
        host->Argument(program.Rest, [this](std::string_view name) { return Locate(name, kProgramName).has_value(); });
    TCommandFile started;
    switch (argument.Kind) {
      case TArgumentKind::None: return result;
      case TArgumentKind::File: {
        const TLeadingFile file = LeadingFile(argument.Text, host->ArgumentName);
        started = {file.File, {}, file.Exists};
        break;
      }
      case TArgumentKind::Command: started = Resolve(argument.Text, depth + 1); break;
    }
    if (started.File.empty()) return result;
    // Through cmd, the innermost host is the one that runs the file.
    if (started.Host.empty()) started.Host = program.File;
    return started;
  }

 private:
  bool Exists(const std::string& path) const {
    return path.size() <= kMaxCommandCandidateLength && env_.FileExists && env_.FileExists(path);
  }

  // The name as written, then with the default extension when it has none;
  // then, for a name that is not rooted, the same in each search folder.
  std::optional<std::string> Locate(std::string_view name, const TNameRules& rules) const {
    if (name.empty()) return std::nullopt;
    const bool addExtension = !rules.DefaultExtension.empty() && !HasExtension(name);
    auto tryName = [&](std::string candidate) -> std::optional<std::string> {
      if (Exists(candidate)) return candidate;
      if (addExtension) {
        candidate += rules.DefaultExtension;
        if (Exists(candidate)) return candidate;
      }
      return std::nullopt;
    };
    if (auto found = tryName(std::string(name))) return found;
    if (IsRooted(name)) return std::nullopt;
    for (const std::string& folder : env_.SearchPath) {
      if (folder.empty()) continue;  // would only ask for the name as written again
      if (auto found = tryName(WithTrailingSeparator(folder) + std::string(name))) return found;
    }
    return std::nullopt;
  }

  TLeadingFile LeadingFile(std::string_view text, const TNameRules& rules) const {
    text = SkipBlanks(text);
    // Leading pairs of empty quotes name nothing (as in CommandLineParam).
    while (text.starts_with("\"\"")) text = SkipBlanks(text.substr(2));
    if (text.empty()) return {};
    if (text.front() == '"') {
      const std::size_t close = text.find('"', 1);
      std::string_view quoted = close == npos ? text.substr(1) : text.substr(1, close - 1);
      const std::string_view rest = close == npos ? std::string_view() : text.substr(close + 1);
      if (rules.EndsAt != '\0') quoted = quoted.substr(0, quoted.find(rules.EndsAt));
      std::string name = TrimText(quoted);
      if (auto found = Locate(name, rules)) return {std::move(*found), true, rest};
      return {std::move(name), false, rest};
    }
    if (rules.EndsAt != '\0') text = text.substr(0, text.find(rules.EndsAt));
    return UnquotedFile(text, rules);
  }

  TLeadingFile UnquotedFile(std::string_view text, const TNameRules& rules) const {
    for (TPrefixWalk walk(text); !walk.Done(); walk.Next()) {
      if (auto found = Locate(walk.Prefix(), rules)) return {std::move(*found), true, walk.Rest()};
    }
    // Nothing exists: the shortest prefix that names a file by its extension,
    // never running past a word that cannot go on with a name; else the first word.
    for (TPrefixWalk walk(text); !walk.Done(); walk.Next()) {
      if (HasExecutableExtension(walk.Prefix())) return {std::string(walk.Prefix()), false, walk.Rest()};
      if (walk.ArgumentFollows()) break;
    }
    std::size_t firstEnd = 0;
    while (firstEnd < text.size() && !IsBlank(text[firstEnd])) ++firstEnd;
    return {std::string(text.substr(0, firstEnd)), false, text.substr(firstEnd)};
  }

  const TCommandEnvironment& env_;
};

}  // namespace

std::string ExpandCommandVariables(std::string_view text, const TCommandEnvironment& env) {
  std::string out;
  out.reserve(text.size());
  std::size_t added = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('%', at);
    if (open == npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, open - at));
    const std::size_t close = text.find('%', open + 1);
    if (close != npos && close > open + 1 && env.Variable) {
      const std::optional<std::string> value = env.Variable(text.substr(open + 1, close - open - 1));
      if (value && added + value->size() <= kMaxCommandExpansionGrowth) {
        out.append(*value);
        added += value->size();
        at = close + 1;
        continue;
      }
    }
    // The system keeps the percent sign of a name it does not know and looks
    // for a name again from the next one: "%none%windir%" keeps "%none" and
    // expands "%windir%".
    out.push_back('%');
    at = open + 1;
  }
  return out;
}

TCommandFile ResolveCommandFile(std::string_view commandLine, const TCommandEnvironment& env) {
  if (const std::size_t zero = commandLine.find('\0'); zero != npos) commandLine = commandLine.substr(0, zero);
  const std::string expanded = ExpandCommandVariables(TrimText(commandLine), env);
  const std::string line = TrimText(expanded);  // a value may bring blanks of its own
  if (line.empty()) return {};
  return TResolver(env).Resolve(line, 0);
}
