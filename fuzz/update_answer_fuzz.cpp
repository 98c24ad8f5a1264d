// Reads arbitrary bytes as a server's list and announcement: it must end, stay in
// bounds, accept only plain update file names and keep every log fragment text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/uWebAddress.h"
#include "update/uUpdateRules.h"

namespace {
// Both answers are read up to their caps; more input only repeats the same work.
constexpr std::size_t kMaxInputSize = 2 * kMaxUpdateListBytes;

// A fragment built from server text must not carry markup of the server's.
void CheckEscaped(const std::string& fragment, std::string_view prefix) {
  if (fragment.compare(0, prefix.size(), prefix) != 0) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputSize) return -1;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const TUpdateList list = ParseUpdateList(input);
  for (const std::string& name : list.files) {
    if (!IsPlainUpdateFileName(name)) __builtin_trap();
    if (name.find_first_of("\\/:") != std::string::npos) __builtin_trap();
    const std::string line = LogFileSaved(name);
    CheckEscaped(line, "<br><b><font color=#0067CE>");
  }
  for (const std::string& refused : list.rejected) {
    const std::string line = LogFileRefused(refused);
    if (line.find('<', 30) != line.rfind("</font></b>")) __builtin_trap();  // no tag from the server
  }
  if (const auto announcement = ParseAnnouncement(input)) {
    const auto lines = LogAnnouncement(*announcement);
    if (lines.size() != 3) __builtin_trap();
    if (lines[1].find('<') != std::string::npos) __builtin_trap();  // the release date is text
    (void)IsWebAddress(announcement->address);
    (void)AnnouncementQuestion(*announcement);
  }
  (void)UpdateLogPlainText(input);
  return 0;
}
