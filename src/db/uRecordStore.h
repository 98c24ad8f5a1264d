#pragma once
// The records of one load and the one text they live in.
//
// A load keeps the inflated record text and turns it into records in place:
// each record's texts (key, description, entry name, one after the other) are
// written over its own line, which is read by then and not needed again. A
// record's texts never take more room than the line they come from and its end
// of line (the fields are parts of the line, and a brace pair or a " (" ... ")"
// added to them replaces a verdict field and separators of at least that
// size), so nearly every record costs the text it already had and 24 bytes.
// Only a line whose texts grow (the conversion of stored text to UTF-8, a short
// last line without an end of line) takes room from an overflow block.
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "db/uRecordDraft.h"
#include "db/uVirusItem.h"
#include "util/uByteScan.h"

// A text in a buffer allocated once at its final size and never zero-filled
// first: inflating writes each byte once, and room a lying size declares but
// the data does not fill is never touched.
struct TTextBuffer {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;

  static TTextBuffer OfSize(std::size_t size) { return {std::make_unique_for_overwrite<char[]>(size), size}; }
  char* data() const noexcept { return bytes.get(); }
  std::string_view view() const noexcept { return {bytes.get(), size}; }
};

class TRecordStore {
public:
  // Takes the record text; records point into it.
  explicit TRecordStore(TTextBuffer text);
  TRecordStore(const TRecordStore&) = delete;
  TRecordStore& operator=(const TRecordStore&) = delete;

  // Calls visit(line, room) for each line of the text as SplitLines gives them:
  // `line` views the text, and the record of that line may be written over the
  // line and the end-of-line byte after it, `room` bytes in all. The next line
  // is found before the visit, so the visit may overwrite that byte.
  template <typename Visit>
  void ForEachLine(Visit&& visit);

  void Reserve(std::size_t records) { records_.reserve(records); }
  // Adds the record of a line visited by ForEachLine; the draft's pieces may
  // view that line.
  void Add(const TRecordDraft& draft, std::string_view line, std::size_t room);
  // Frees what only adding needed.
  void FinishAdding();

  std::span<const TVirusItem> Records() const noexcept { return records_; }
  // The record text, as far as ForEachLine has not written records over it.
  std::string_view Text() const noexcept { return text_.view(); }

private:
  char* OverflowRoom(std::size_t size);

  TTextBuffer text_;
  std::vector<TVirusItem> records_;
  // Blocks for texts that do not fit their line; never moved or resized.
  std::vector<std::unique_ptr<char[]>> overflow_;
  char* overflowNext_ = nullptr;
  std::size_t overflowLeft_ = 0;
  // A record's texts are put together here first: they may view the very line
  // they are written over.
  std::string gather_;
};

// The records of a record text: each line, as UTF-8, through the parser, in
// order; a line the parser refuses with a message gives that message to
// showMessage. Room is reserved for at most `mostRecords` records.
std::unique_ptr<TRecordStore> BuildRecordStore(TTextBuffer text, std::size_t mostRecords, TDBLineParser parse,
                                               const std::function<void(const std::string&)>& showMessage);

template <typename Visit>
void TRecordStore::ForEachLine(Visit&& visit) {
  const std::size_t size = text_.size;
  const char* const text = text_.data();
  std::size_t start = 0;
  while (start < size) {
    // Each byte is looked at once: the search for a line's end starts at the line.
    const std::size_t end = static_cast<std::size_t>(FindEitherByte(text + start, text + size, '\r', '\n') - text);
    std::size_t next = size;
    std::size_t room = end - start;
    if (end < size) {
      ++room;  // the CR or LF that ends the line
      next = text[end] == '\r' && end + 1 < size && text[end + 1] == '\n' ? end + 2 : end + 1;
    }
    visit(std::string_view(text + start, end - start), room);
    start = next;
  }
}
