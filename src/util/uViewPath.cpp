#include "util/uViewPath.h"

#include <algorithm>

#include "util/uText.h"
#include "util/uUtils.h"

namespace {

constexpr std::string_view kSystem32 = "System32";
constexpr std::string_view kSysWow64 = "SysWOW64";
constexpr std::string_view kSysnative = "Sysnative";
// The long-path form of a drive path names the same folders.
constexpr std::string_view kLongPathPrefix = "\\\\?\\";
// Subfolders of System32 the redirector never maps: a 32-bit program opening
// them reaches System32's own, as a 64-bit one does (driverstore since
// Windows 7, the oldest system the program runs on). Each as it follows
// "System32\".
constexpr std::string_view kUnredirected[] = {"catroot",     "catroot2", "driverstore",
                                             "drivers\\etc", "logfiles", "spool"};

enum class TSystemFolder { None, System32, SysWow64, Sysnative };

// A path cut around the system folder it names directly below the Windows
// directory: head ends with the separator before the folder's name, rest is
// empty or begins with the separator after it.
struct TFolderPath {
  TSystemFolder folder = TSystemFolder::None;
  std::string_view head;
  std::string_view rest;
};

bool IsWholeFolderAt(std::string_view text, std::size_t end) { return end == text.size() || text[end] == '\\'; }

TFolderPath CutAtSystemFolder(std::string_view path, std::string_view windowsDir) {
  while (!windowsDir.empty() && windowsDir.back() == '\\') windowsDir.remove_suffix(1);
  if (windowsDir.empty()) return {};
  const std::size_t from = StartsWithIgnoringAsciiCase(path, kLongPathPrefix) ? kLongPathPrefix.size() : 0;
  const std::string_view below = path.substr(from);
  if (!StartsWithIgnoringAsciiCase(below, windowsDir) || below.size() <= windowsDir.size() ||
      below[windowsDir.size()] != '\\') {
    return {};
  }
  const std::size_t nameAt = from + windowsDir.size() + 1;
  const std::size_t nameEnd = std::min(path.find('\\', nameAt), path.size());
  const std::string_view name = path.substr(nameAt, nameEnd - nameAt);
  TFolderPath cut{TSystemFolder::None, path.substr(0, nameAt), path.substr(nameEnd)};
  if (EqualsIgnoringAsciiCase(name, kSystem32)) {
    cut.folder = TSystemFolder::System32;
  } else if (EqualsIgnoringAsciiCase(name, kSysWow64)) {
    cut.folder = TSystemFolder::SysWow64;
  } else if (EqualsIgnoringAsciiCase(name, kSysnative)) {
    cut.folder = TSystemFolder::Sysnative;
  }
  return cut;
}

// Whether what follows "System32" lies in a subfolder the redirector leaves alone.
bool IsUnredirected(std::string_view rest) {
  if (rest.empty()) return false;
  rest.remove_prefix(1);
  for (std::string_view folder : kUnredirected) {
    if (StartsWithIgnoringAsciiCase(rest, folder) && IsWholeFolderAt(rest, folder.size())) return true;
  }
  return false;
}

std::string Join(const TFolderPath& cut, std::string_view folder) {
  std::string path(cut.head);
  path += folder;
  path += cut.rest;
  return path;
}

// Whether the view's registrations are read by programs that see the folders as they are.
bool ViewIsNative(TRegView view, const TPathSystem& system) { return !system.system64 || view != TRegView::Bits32; }

}  // namespace

std::string NativeFileName(std::string_view path, TRegView view, const TPathSystem& system) {
  if (!system.system64) return std::string(path);
  const TFolderPath cut = CutAtSystemFolder(path, system.windowsDir);
  const bool native = ViewIsNative(view, system);
  switch (cut.folder) {
    case TSystemFolder::System32:
      if (native || IsUnredirected(cut.rest)) break;
      return Join(cut, kSysWow64);
    case TSystemFolder::Sysnative:
      if (native) break;
      return Join(cut, kSystem32);
    case TSystemFolder::SysWow64:
    case TSystemFolder::None:
      break;
  }
  return std::string(path);
}

std::string FileInView(std::string_view path, TRegView view, const TPathSystem& system) {
  std::string name = NativeFileName(path, view, system);
  if (!system.system64 || system.process64) return name;
  const TFolderPath cut = CutAtSystemFolder(name, system.windowsDir);
  if (cut.folder != TSystemFolder::System32 || IsUnredirected(cut.rest)) return name;
  return Join(cut, kSysnative);
}

TPathSystem ViewProgramPaths(TRegView view, const TPathSystem& system) {
  TPathSystem program = system;
  program.process64 = system.system64 && view != TRegView::Bits32;
  return program;
}

std::string SystemProgramInView(std::string_view program, TRegView view, const TPathSystem& system) {
  if (system.windowsDir.empty()) return std::string(program);
  std::string path = WithTrailingSeparator(system.windowsDir);
  path += kSystem32;
  path += '\\';
  path += program;
  return FileInView(path, view, system);
}
