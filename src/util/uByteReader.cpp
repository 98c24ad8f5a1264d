/*
 * Reads bytes through the bounded reader. TMemoryByteSource copies from its span. TBoundedReader
 * cuts each request to the size taken at construction, then copies straight from memory when the
 * source lies there, passes reads over 8192 bytes to the source, and serves smaller ones from
 * sixteen cached 4096-byte blocks, replacing the one used longest ago. The number and string
 * readers are built on ReadUpTo and ReadExact.
 */
#include "util/uByteReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

// An offset at or past the end gives 0; otherwise the count is cut to what remains: 10 bytes,
// offset 8, a 4-byte buffer copies 2.
std::size_t TMemoryByteSource::ReadAt(std::uint64_t offset, std::span<std::byte> out) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t count = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
  std::memcpy(out.data(), bytes_.data() + offset, count);
  return count;
}

// Capping at the largest TFilePos keeps size_ - pos from overflowing in Holds and ReadUpTo.
TBoundedReader::TBoundedReader(TByteSource& source)
    : source_(source),
      size_(static_cast<TFilePos>(
          std::min<std::uint64_t>(source.Size(), std::numeric_limits<TFilePos>::max()))) {}

std::size_t TBoundedReader::ReadUpTo(TFilePos pos, std::span<std::byte> out) {
  if (pos < 0 || pos >= size_ || out.empty()) return 0;
  const std::size_t count = std::min<std::uint64_t>(out.size(), static_cast<std::uint64_t>(size_ - pos));
  return ReadThroughCache(pos, out.first(count));
}

std::size_t TBoundedReader::ReadThroughCache(TFilePos pos, std::span<std::byte> out) {
  // Bytes in memory need no cache; ReadUpTo has cut the range to the size.
  if (const std::span<const std::byte> memory = source_.Contiguous(); !memory.empty()) {
    std::memcpy(out.data(), memory.data() + pos, out.size());
    return out.size();
  }
  if (out.size() > kDirectReadSize) return source_.ReadAt(static_cast<std::uint64_t>(pos), out);
  std::size_t done = 0;
  while (done < out.size()) {
    const TFilePos at = pos + static_cast<TFilePos>(done);
    // Aligns down to a block: at 5000 gives start 4096 and offset 904.
    const TFilePos start = at - at % static_cast<TFilePos>(kBlockSize);
    const TBlock& block = BlockAt(start);
    const auto offset = static_cast<std::size_t>(at - start);
    // Without this break a short block would leave done unchanged and the loop would never end.
    if (offset >= block.Length) break;  // the source had fewer bytes than its size said
    const std::size_t count = std::min(out.size() - done, block.Length - offset);
    std::memcpy(out.data() + done, block.Bytes.data() + offset, count);
    done += count;
  }
  return done;
}

const TBoundedReader::TBlock& TBoundedReader::BlockAt(TFilePos start) {
  // Unused blocks keep LastUse 0 and Start -1, which no aligned start equals, so they are filled
  // before any block is replaced.
  ++useClock_;
  for (TBlock& block : blocks_) {
    if (block.Start == start) {
      block.LastUse = useClock_;
      return block;
    }
  }
  TBlock& victim = *std::min_element(blocks_.begin(), blocks_.end(),
                                     [](const TBlock& a, const TBlock& b) { return a.LastUse < b.LastUse; });
  victim.Bytes.resize(kBlockSize);
  victim.Start = start;
  // Length can be under 4096 at the end of the source; the short block stays cached as read.
  victim.Length = source_.ReadAt(static_cast<std::uint64_t>(start), victim.Bytes);
  victim.LastUse = useClock_;
  return victim;
}

std::optional<std::uint16_t> TBoundedReader::U16(TFilePos pos) {
  TRecord<2> field;
  if (!ReadExact(pos, field.Bytes)) return std::nullopt;
  return field.U16<0>();
}

std::optional<std::uint32_t> TBoundedReader::U32(TFilePos pos) {
  TRecord<4> field;
  if (!ReadExact(pos, field.Bytes)) return std::nullopt;
  return field.U32<0>();
}

std::optional<std::span<const std::byte>> TBoundedReader::View(TFilePos pos, std::uint64_t count) const {
  const std::span<const std::byte> memory = source_.Contiguous();
  if (!Holds(pos, count)) return std::nullopt;
  // A zero-byte range that Holds accepts gives an empty view even for a file.
  if (count == 0) return std::span<const std::byte>();
  if (memory.empty()) return std::nullopt;  // a file: nothing to view without copying
  return memory.subspan(static_cast<std::size_t>(pos), static_cast<std::size_t>(count));
}

std::string TBoundedReader::ReadCString(TFilePos pos, std::size_t maxLength) {
  std::string text(maxLength, '\0');
  const std::size_t got = ReadUpTo(pos, std::as_writable_bytes(std::span(text)));
  text.resize(got);
  // Cuts at the first NUL: "ab\0cd" read with maxLength 5 gives "ab".
  text.resize(std::strlen(text.c_str()));
  return text;
}
