// Resolves arbitrary bytes as an autostart command line against a made-up
// system. The first byte picks which paths exist, so the prefix tries, the
// search path and every host's argument are reached with files found and not.
// Whatever the line, the answer must hold together and the work stay bounded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/uCommandFile.h"
#include "util/uText.h"

namespace {

// Real command lines are under a few hundred bytes; this leaves room for the
// long runs of blanks and references the caps exist for.
constexpr std::size_t kMaxInputSize = 64 * 1024;

constexpr std::string_view kExe = ".exe";

// About one path in four exists, chosen by the path's last byte and length, so
// that the answer depends on the whole path and costs nothing to compute.
bool ExistsBySelector(const std::string& path, std::uint8_t selector) {
  if (path.empty()) return false;
  return (static_cast<std::uint8_t>(path.back()) + path.size() + selector) % 4 == 0;
}

std::optional<std::string> FakeVariable(std::string_view name) {
  const std::string folded = LowerCaseAscii(name);
  if (folded == "systemroot" || folded == "windir") return "C:\\Windows";
  if (folded == "a") return "C:\\Program Files";
  if (folded == "b") return "x y";                   // blanks of its own
  if (folded == "q") return "\"";                    // an unbalanced quote
  if (folded == "p") return "%windir%";              // never expanded a second time
  if (folded == "l") return std::string(3000, 'l');  // reaches the growth cap in a few references
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInputSize) return -1;
  const std::uint8_t selector = data[0];
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);

  std::size_t checks = 0;
  bool overlong = false;
  TCommandEnvironment env;
  env.FileExists = [&](const std::string& path) {
    ++checks;
    if (path.size() > kMaxCommandCandidateLength) overlong = true;
    return ExistsBySelector(path, selector);
  };
  env.Variable = FakeVariable;
  env.SearchPath = {"C:\\Windows\\system32", "C:\\Windows"};

  const TCommandFile resolved = ResolveCommandFile(line, env);

  // The whole line, expanded as the resolver expands it: no file it names can be longer.
  const std::string expanded = ExpandCommandVariables(line.substr(0, line.find('\0')), env);
  std::size_t longestFolder = 0;
  for (const std::string& folder : env.SearchPath) longestFolder = std::max(longestFolder, folder.size());

  if (expanded.size() > line.size() + kMaxCommandExpansionGrowth) __builtin_trap();
  if (resolved.Exists && !ExistsBySelector(resolved.File, selector)) __builtin_trap();
  if (resolved.File.size() > expanded.size() + longestFolder + 1 + kExe.size()) __builtin_trap();
  if (!resolved.Host.empty() && resolved.File.empty()) __builtin_trap();
  if (overlong) __builtin_trap();
  const std::size_t perName = 2 + 2 * env.SearchPath.size();
  if (checks > (kMaxCommandHostDepth + 1) * (kMaxCommandPrefixes + 1) * perName) __builtin_trap();
  return 0;
}
