#pragma once
// What a line parser makes of one record line, before the record exists: each
// text as the pieces it is made of (views of the line and literals), so that
// parsing allocates and copies nothing and the loader writes every record's
// texts once, into the place they keep (see TRecordStore). One draft serves
// every line of a load: nothing in it is zeroed or copied per line.
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "util/uByteScan.h"
#include "util/uText.h"

// Copies n bytes that do not overlap. Record texts are short (a brace, a field
// of a line, a record of a few dozen bytes): up to 128 bytes are copied with two
// moves of a fixed width that may overlap, chosen by the size, rather than a
// library call or a loop per byte.
namespace draft_detail {
template <std::size_t W>
inline void CopyTwoOverlapping(char* out, const char* in, std::size_t n) noexcept {  // W <= n <= 2 * W
  char head[W], tail[W];
  std::memcpy(head, in, W);
  std::memcpy(tail, in + n - W, W);
  std::memcpy(out, head, W);
  std::memcpy(out + n - W, tail, W);
}
}  // namespace draft_detail

inline void CopyShortText(char* out, const char* in, std::size_t n) noexcept {
  using draft_detail::CopyTwoOverlapping;
  if (n >= 8) {
    if (n <= 16) CopyTwoOverlapping<8>(out, in, n);
    else if (n <= 32) CopyTwoOverlapping<16>(out, in, n);
    else if (n <= 64) CopyTwoOverlapping<32>(out, in, n);
    else if (n <= 128) CopyTwoOverlapping<64>(out, in, n);
    else std::memcpy(out, in, n);
  } else if (n >= 4) {
    CopyTwoOverlapping<4>(out, in, n);
  } else if (n >= 2) {
    CopyTwoOverlapping<2>(out, in, n);
  } else if (n == 1) {
    *out = *in;
  }
}

// A text made of up to kMaxPieces pieces joined, optionally lower-cased (ASCII
// A-Z only).
class TDraftText {
public:
  // The longest composition: description, " (", field, " ", field, ")".
  static constexpr std::size_t kMaxPieces = 6;

  void Clear() noexcept {
    count_ = 0;
    size_ = 0;
  }
  template <typename... Pieces>
  void Assign(Pieces... pieces) noexcept {
    static_assert(sizeof...(Pieces) <= kMaxPieces);
    count_ = 0;
    size_ = 0;
    lowerCase_ = false;
    ((pieces_[count_] = std::string_view(pieces), size_ += pieces_[count_].size(), ++count_), ...);
  }
  void AssignLowerCased(std::string_view text) noexcept {
    Assign(text);
    lowerCase_ = true;
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  // Writes the text at `out` (size() bytes); returns the end.
  char* CopyTo(char* out) const noexcept {
    for (std::size_t i = 0; i < count_; ++i) {
      const std::string_view piece = pieces_[i];
      if (piece.empty()) continue;
      if (!lowerCase_) {
        out = CopyPiece(out, piece);
        continue;
      }
      for (const char c : piece) *out++ = LowerAsciiChar(c);
    }
    return out;
  }
  std::string Text() const {
    std::string text(size(), '\0');
    CopyTo(text.data());
    return text;
  }

private:
  static char* CopyPiece(char* out, std::string_view piece) noexcept {
    CopyShortText(out, piece.data(), piece.size());
    return out + piece.size();
  }

  // Only the first count_ pieces are ever read, so the rest stay unset.
  std::array<std::string_view, kMaxPieces> pieces_;
  std::size_t count_ = 0;
  std::size_t size_ = 0;  // of the pieces together, kept as they are assigned
  bool lowerCase_ = false;
};

// One record as a parser describes it.
struct TRecordDraft {
  TDraftText Key;
  char Verdict = '\0';
  TDraftText Description;
  TDraftText EntryName;

  void Clear() noexcept {
    Key.Clear();
    Verdict = '\0';
    Description.Clear();
    EntryName.Clear();
  }
};

// Turns one line (numbered from 0) into a record draft and returns true, or
// returns false and perhaps sets a message to show. The draft may view the
// line; the parser sets every part of it.
using TDBLineParser = bool (*)(int lineNumber, std::string_view line, TRecordDraft& record, std::string& message);

// The fields SplitString gives for a record line (cut at every separator, each
// piece trimmed of characters 0 to 32, empty pieces dropped), the first
// `fields.size()` of them as views of the line; returns how many there are in
// all. The record parsers' own: it fills the caller's array and nothing else,
// since it runs once per record of every load.
template <std::size_t N>
std::size_t SplitRecordFields(char separator, std::string_view line, std::array<std::string_view, N>& fields) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  const char* at = line.data();
  const char* const end = at + line.size();
  std::size_t count = 0;
  for (;;) {
    const char* const cut = FindByte(at, end, separator);
    const char* first = at;
    const char* last = cut;
    while (first != last && blank(*first)) ++first;
    while (last != first && blank(last[-1])) --last;
    if (first != last) {
      if (count < N) fields[count] = std::string_view(first, static_cast<std::size_t>(last - first));
      ++count;
    }
    if (cut == end) return count;
    at = cut + 1;
  }
}
