/*
 * Provides a byte source over memory and a reader that clips every read to the source's size,
 * capped at the largest TFilePos. The reader serves small reads from one cached window, which is
 * refilled from the source whenever a read falls outside it.
 */
#include "describe/uByteSource.h"

#include <algorithm>
#include <cstring>
#include <limits>

std::size_t TMemoryByteSource::ReadAt(std::uint64_t offset, std::span<std::byte> out) {
  if (offset >= bytes_.size()) return 0;
  // Copies only the bytes that exist past offset, and returns that count.
  const std::size_t count = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
  std::memcpy(out.data(), bytes_.data() + offset, count);
  return count;
}

TBoundedReader::TBoundedReader(TByteSource& source)
    : source_(source),
      size_(static_cast<TFilePos>(
          std::min<std::uint64_t>(source.Size(), std::numeric_limits<TFilePos>::max()))) {}

std::size_t TBoundedReader::ReadUpTo(TFilePos pos, std::span<std::byte> out) {
  // Negative positions, positions at or past the end, and empty buffers read nothing.
  if (pos < 0 || pos >= size_ || out.empty()) return 0;
  const std::size_t count = std::min<std::uint64_t>(out.size(), static_cast<std::uint64_t>(size_ - pos));
  return ReadThroughWindow(pos, out.first(count));
}

std::size_t TBoundedReader::ReadThroughWindow(TFilePos pos, std::span<std::byte> out) {
  // A read larger than the window goes straight to the source, leaving the window unchanged.
  if (out.size() > kWindowSize) return source_.ReadAt(static_cast<std::uint64_t>(pos), out);
  const bool inWindow = pos >= windowPos_ &&
                        static_cast<std::uint64_t>(pos - windowPos_) + out.size() <= windowLength_;
  if (!inWindow) {
    window_.resize(kWindowSize);
    windowPos_ = pos;
    // Near the end of the file the window holds fewer than kWindowSize bytes, and windowLength_
    // records how many.
    windowLength_ = source_.ReadAt(static_cast<std::uint64_t>(pos), window_);
  }
  const std::size_t offset = static_cast<std::size_t>(pos - windowPos_);
  const std::size_t count = std::min(out.size(), windowLength_ - std::min(offset, windowLength_));
  if (count > 0) std::memcpy(out.data(), window_.data() + offset, count);
  return count;
}

std::string TBoundedReader::ReadCString(TFilePos pos, std::size_t maxLength) {
  std::string text(maxLength, '\0');
  const std::size_t got = ReadUpTo(pos, std::as_writable_bytes(std::span(text)));
  text.resize(got);
  // The text ends at the first zero byte, at maxLength, or at the end of the file, whichever comes
  // first.
  text.resize(std::strlen(text.c_str()));
  return text;
}
