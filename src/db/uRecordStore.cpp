#include "db/uRecordStore.h"

#include <algorithm>
#include <limits>

#include "util/uStoredText.h"
#include "zip/uZip.h"

namespace {

// Size of an overflow block: texts that outgrow their line are rare (a line
// with bytes above 0x7F in a multi-byte conversion), so one block serves many.
constexpr std::size_t kOverflowBlockSize = 64 * 1024;

// A record's text lengths are 32-bit: the record text is one archive entry,
// capped at kMaxZipEntrySize, and converting a line to UTF-8 at most triples it.
static_assert(std::uint64_t{kMaxZipEntrySize} * 3 < std::numeric_limits<std::uint32_t>::max());

}  // namespace

TRecordStore::TRecordStore(TTextBuffer text) : text_(std::move(text)) {}

char* TRecordStore::OverflowRoom(std::size_t size) {
  if (size > overflowLeft_) {
    const std::size_t block = std::max(size, kOverflowBlockSize);
    overflow_.push_back(std::make_unique<char[]>(block));
    overflowNext_ = overflow_.back().get();
    overflowLeft_ = block;
  }
  char* const room = overflowNext_;
  overflowNext_ += size;
  overflowLeft_ -= size;
  return room;
}

void TRecordStore::Add(const TRecordDraft& draft, std::string_view line, std::size_t room) {
  const std::size_t keyLength = draft.Key.size();
  const std::size_t descriptionLength = draft.Description.size();
  const std::size_t entryNameLength = draft.EntryName.size();
  const std::size_t total = keyLength + descriptionLength + entryNameLength;
  if (gather_.size() < total) gather_.resize(total);
  char* out = draft.Key.CopyTo(gather_.data());
  out = draft.Description.CopyTo(out);
  draft.EntryName.CopyTo(out);

  // The line is text_'s own: the caller got it from ForEachLine.
  char* const place = total <= room ? text_.data() + (line.data() - text_.data()) : OverflowRoom(total);
  CopyShortText(place, gather_.data(), total);
  records_.emplace_back(place, static_cast<std::uint32_t>(keyLength), static_cast<std::uint32_t>(descriptionLength),
                        static_cast<std::uint32_t>(entryNameLength), draft.Verdict);
}

void TRecordStore::FinishAdding() { gather_ = std::string(); }

std::unique_ptr<TRecordStore> BuildRecordStore(TTextBuffer text, std::size_t mostRecords, TDBLineParser parse,
                                               const std::function<void(const std::string&)>& showMessage) {
  auto store = std::make_unique<TRecordStore>(std::move(text));
  store->Reserve(mostRecords);
  int lineNumber = 0;
  std::string message;
  std::string decoded;
  TRecordDraft draft;
  // Keys and texts become UTF-8 here, so lookups compare them with the names
  // the system gives in UTF-8 too. Merging copies lines as stored. A text
  // that is the same in UTF-8 (the usual all-ASCII one) is checked once, not
  // line by line.
  const bool asStored = StoredTextIsUtf8(store->Text());
  store->ForEachLine([&](std::string_view line, std::size_t room) {
    message.clear();
    if (parse(lineNumber, asStored ? line : StoredTextToUtf8(line, decoded), draft, message)) {
      store->Add(draft, line, room);
    } else if (!message.empty()) {
      showMessage(message);
    }
    ++lineNumber;
  });
  store->FinishAdding();
  return store;
}
