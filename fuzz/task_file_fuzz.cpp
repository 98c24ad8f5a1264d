// Reads arbitrary bytes as a scheduled task's file. Whatever the bytes, the read
// ends, every text it hands out is UTF-8 of characters XML allows, and the lists
// stay under the element cap. Bytes that are UTF-8 already are read a second
// time as UTF-16 LE, as Windows writes the files: the task must come out the same.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/uTaskFile.h"
#include "util/uUtf8.h"

namespace {

// Real task files are a few KB; a larger input reaches nothing new, and the size
// cap itself is tested in the unit tests.
constexpr std::size_t kMaxInputSize = 64 * 1024;

bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// False for a malformed sequence or a character no XML document can hold.
bool IsXmlText(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = NextUtf8Char(text, pos);
    if ((c == kReplacementChar && pos - start == 1) || !IsXmlChar(c)) return false;
  }
  return true;
}

std::vector<const std::string*> TextsOf(const TTaskFile& task) {
  std::vector<const std::string*> texts = {&task.Uri, &task.Author, &task.Description, &task.Error};
  for (const std::string& trigger : task.Triggers) texts.push_back(&trigger);
  for (const TTaskAction& action : task.Actions)
    for (const std::string* text : {&action.Exec.Command, &action.Exec.Arguments, &action.Exec.WorkingDirectory,
                                    &action.Com.ClassId, &action.Com.Data})
      texts.push_back(text);
  return texts;
}

bool SameTask(const TTaskFile& a, const TTaskFile& b) {
  if (a.Enabled != b.Enabled || a.Hidden != b.Hidden || a.Triggers != b.Triggers ||
      a.Actions.size() != b.Actions.size())
    return false;
  for (std::size_t i = 0; i < a.Actions.size(); ++i)
    if (a.Actions[i].IsExec != b.Actions[i].IsExec) return false;
  const std::vector<const std::string*> textsA = TextsOf(a), textsB = TextsOf(b);
  for (std::size_t i = 0; i < textsA.size(); ++i)
    if (*textsA[i] != *textsB[i]) return false;
  return true;
}

// UTF-16 LE with its byte-order mark; empty when `text` is not well-formed UTF-8.
std::vector<std::byte> AsUtf16Le(std::string_view text) {
  std::vector<std::byte> bytes = {std::byte{0xFF}, std::byte{0xFE}};
  const auto put = [&](char32_t unit) {
    bytes.push_back(static_cast<std::byte>(unit & 0xFF));
    bytes.push_back(static_cast<std::byte>(unit >> 8));
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = NextUtf8Char(text, pos);
    if (c == kReplacementChar && pos - start == 1) return {};
    if (c < 0x10000) {
      put(c);
    } else {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputSize) return -1;
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  const TTaskFile task = ReadTaskFile(bytes);

  for (const std::string* text : TextsOf(task))
    if (!IsXmlText(*text)) __builtin_trap();
  if (task.Actions.size() > kMaxTaskXmlElements || task.Triggers.size() > kMaxTaskXmlElements) __builtin_trap();

  // The same characters in the other encoding. Not for text opening with a UTF-8
  // mark: as UTF-16 that mark would be a character before the root.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!text.starts_with("\xEF\xBB\xBF")) {
    const std::vector<std::byte> wide = AsUtf16Le(text);
    if (!wide.empty()) {
      const TTaskFile again = ReadTaskFile(wide);
      if (!SameTask(task, again)) __builtin_trap();
    }
  }
  return 0;
}
