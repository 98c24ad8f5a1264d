/*
 * Cuts list values into trimmed entries with their byte offsets, then removes one entry by
 * splicing the original text at those offsets, so every other byte stays. RemoveListEntry splits
 * the result again to see what is left and to compare it with the default.
 */
#include "inventory/uValueList.h"

#include "util/uText.h"

namespace {

// Any byte up to space counts as blank, control characters included.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view UpToZero(std::string_view text) {
  const std::size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

bool SameEntries(const std::vector<TListEntry>& a, const std::vector<TListEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!EqualsIgnoringAsciiCase(a[i].Text, b[i].Text)) return false;
  return true;
}

}  // namespace

std::vector<TListEntry> SplitValueList(std::string_view text, std::string_view separators) {
  text = UpToZero(text);
  std::vector<TListEntry> entries;
  std::size_t at = 0;
  while (at < text.size()) {
    // An entry runs to the next separator outside quotes.
    std::size_t end = at;
    bool quoted = false;
    for (; end < text.size(); ++end) {
      // Each quote flips the state, so an unclosed quote keeps the rest of the text in one entry.
      if (text[end] == '"') quoted = !quoted;
      if (!quoted && separators.find(text[end]) != std::string_view::npos) break;
    }
    std::size_t begin = at;
    std::size_t last = end;
    while (begin < last && IsBlank(text[begin])) ++begin;
    while (last > begin && IsBlank(text[last - 1])) --last;
    if (last > begin) entries.push_back({begin, last, std::string(text.substr(begin, last - begin))});
    // Steps over the separator; at the text's end this passes size and ends the loop.
    at = end + 1;
  }
  return entries;
}

TListEdit RemoveListEntry(std::string_view text, std::string_view entry, std::string_view separators,
                          std::string_view defaultText, bool deleteWhenEmpty) {
  text = UpToZero(text);
  const std::vector<TListEntry> entries = SplitValueList(text, separators);
  const std::string wanted = [&] {
    std::string trimmed(entry);
    while (!trimmed.empty() && IsBlank(trimmed.back())) trimmed.pop_back();
    std::size_t first = 0;
    while (first < trimmed.size() && IsBlank(trimmed[first])) ++first;
    return trimmed.substr(first);
  }();
  std::size_t index = 0;
  while (index < entries.size() && !EqualsIgnoringAsciiCase(entries[index].Text, wanted)) ++index;
  TListEdit edit;
  if (index == entries.size() || wanted.empty()) return edit;
  edit.Found = true;

  // With the separators up to the next entry; the last one takes those
  // before it instead, so a trailing separator (Userinit's comma) stays.
  std::size_t cutFrom = entries[index].Begin;
  std::size_t cutTo = entries[index].End;
  if (index + 1 < entries.size()) {
    // For "a, b, c" without "b": the cut runs from b's Begin 3 to c's Begin 6, leaving "a, c".
    cutTo = entries[index + 1].Begin;
  } else if (index > 0) {
    // Without "c": the cut runs from b's End 4 to c's End 7, leaving "a, b".
    cutFrom = entries[index - 1].End;
  }
  edit.Text = std::string(text.substr(0, cutFrom)) + std::string(text.substr(cutTo));

  const std::vector<TListEntry> left = SplitValueList(edit.Text, separators);
  // Entries are compared in order with case ignored, so a list that matches the default but is
  // spaced differently is rewritten exactly as the default is written.
  if (!defaultText.empty() && (left.empty() || SameEntries(left, SplitValueList(defaultText, separators)))) {
    edit.Text = std::string(defaultText);
  } else if (left.empty()) {
    edit.DeleteValue = deleteWhenEmpty;
    edit.Text.clear();
  }
  return edit;
}
