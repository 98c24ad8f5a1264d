#include "inventory/win32/uTolerantRead.h"

#include "util/uErrors.h"
#include "util/win32/uRegistry.h"

namespace {

const char* RootName(TRegRoot root) {
  switch (root) {
    case kRegClassesRoot: return "HKEY_CLASSES_ROOT";
    case kRegCurrentUser: return "HKEY_CURRENT_USER";
    case kRegLocalMachine: return "HKEY_LOCAL_MACHINE";
    case kRegUsers: return "HKEY_USERS";
  }
  return "HKEY_?";
}

// The one place where the collectors swallow a registry read error: the value
// is skipped, and noted so that the user learns of it, in place of the error
// that used to end the collection and with it the scan.
template <typename T, typename Read>
std::optional<T> ReadOrSkip(Read read, const std::string& place, TCollector& collector, TUnitInfo& item) {
  try {
    return read();
  } catch (const ENbError& e) {
    NoteUnreadable(collector, item, place, e.what());
    return std::nullopt;
  }
}

}  // namespace

std::string RegPlaceName(TRegRoot root, const std::string& path) {
  std::string name = RootName(root);
  if (path.empty()) return name;
  if (path.front() != '\\') name += '\\';
  return name + path;
}

void NoteUnreadable(TCollector& collector, TUnitInfo& item, const std::string& place, const std::string& message) {
  collector.AddSkipped({place, message});
  if (!item.ReadError.empty()) item.ReadError += "; ";
  item.ReadError += message + " in " + place;
}

std::optional<std::string> ReadStringOrSkip(HKEY key, const std::string& name, const std::string& place,
                                            TCollector& collector, TUnitInfo& item) {
  return ReadOrSkip<std::string>([&] { return ReadRegString(key, name); }, place, collector, item);
}

std::optional<std::uint32_t> ReadIntegerOrSkip(HKEY key, const std::string& name, const std::string& place,
                                               TCollector& collector, TUnitInfo& item) {
  return ReadOrSkip<std::uint32_t>([&] { return ReadRegInteger(key, name); }, place, collector, item);
}
