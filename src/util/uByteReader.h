#pragma once
// The one bounded reader that every read of untrusted bytes goes through (PE
// files, ZIP archives, and whatever else arrives from outside), over a small
// interface to random-access bytes: an open file or a block of memory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Random-access bytes: an open file or a block of memory.
class TByteSource {
public:
  virtual ~TByteSource() = default;
  // Size in bytes when the source was opened.
  virtual std::uint64_t Size() const = 0;
  // Copies up to out.size() bytes starting at offset; returns how many were copied
  // (fewer at the end, or when the file shrank since it was opened).
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> out) = 0;
  // All the bytes when they lie in memory already (then Size() is their count);
  // empty for a file. Lets a reader hand out views instead of copies.
  virtual std::span<const std::byte> Contiguous() const { return {}; }
};

// Bytes owned elsewhere (fuzzers, tests); the span must outlive the source.
class TMemoryByteSource final : public TByteSource {
public:
  explicit TMemoryByteSource(std::span<const std::byte> bytes) noexcept : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> out) override;
  std::span<const std::byte> Contiguous() const override { return bytes_; }

private:
  std::span<const std::byte> bytes_;
};

// An opened source, or the system's text saying why the file could not be opened.
struct TOpenResult {
  std::unique_ptr<TByteSource> Source;
  std::string ErrorText;
};
using TFileOpener = TOpenResult (*)(const std::string& fileName);

// Positions are signed 64-bit: offsets computed from header fields (an RVA minus
// a section delta) can come out negative, and a negative position simply holds
// nothing. Every read is checked against the size first, so no caller can read
// outside the file or overflow while checking.
using TFilePos = std::int64_t;

class TBoundedReader {
public:
  explicit TBoundedReader(TByteSource& source);

  TFilePos Size() const noexcept { return size_; }
  // True when [pos, pos + count) lies wholly inside the file; cannot overflow.
  bool Holds(TFilePos pos, std::uint64_t count) const noexcept {
    return pos >= 0 && pos <= size_ && count <= static_cast<std::uint64_t>(size_ - pos);
  }
  // Copies the bytes of [pos, pos + out.size()) that exist; returns how many.
  std::size_t ReadUpTo(TFilePos pos, std::span<std::byte> out);
  bool ReadExact(TFilePos pos, std::span<std::byte> out) { return ReadUpTo(pos, out) == out.size(); }
  // The bytes at pos up to the first NUL, at most maxLength of them; cut at the end of the file.
  std::string ReadCString(TFilePos pos, std::size_t maxLength);
  // Little-endian numbers at pos; nothing when they do not lie wholly inside.
  std::optional<std::uint16_t> U16(TFilePos pos);
  std::optional<std::uint32_t> U32(TFilePos pos);
  // [pos, pos + count) of a source in memory, without copying; nothing when the
  // range does not lie wholly inside or the source is a file.
  std::optional<std::span<const std::byte>> View(TFilePos pos, std::uint64_t count) const;

private:
  // Parsing jumps between a few places that are each read in order (an export
  // array, the names it points to, another array), so a handful of small cached
  // blocks turns many tiny reads into few source reads without copying much.
  static constexpr std::size_t kBlockSize = 4096;
  static constexpr std::size_t kBlockCount = 16;
  // Larger reads go to the source directly.
  static constexpr std::size_t kDirectReadSize = 2 * kBlockSize;

  struct TBlock {
    TFilePos Start = -1;
    std::size_t Length = 0;
    std::uint64_t LastUse = 0;
    std::vector<std::byte> Bytes;
  };

  std::size_t ReadThroughCache(TFilePos pos, std::span<std::byte> out);
  const TBlock& BlockAt(TFilePos start);

  TByteSource& source_;
  TFilePos size_;
  std::array<TBlock, kBlockCount> blocks_;
  std::uint64_t useClock_ = 0;
};

// A fixed-size record as read from the file. Fields are decoded little-endian
// byte by byte; the offsets are checked against the record size at compile time.
template <std::size_t N>
struct TRecord {
  std::array<std::byte, N> Bytes{};

  template <std::size_t Offset>
  std::uint16_t U16() const noexcept {
    static_assert(Offset + 2 <= N, "field outside the record");
    return static_cast<std::uint16_t>(Byte(Offset) | Byte(Offset + 1) << 8);
  }
  template <std::size_t Offset>
  std::uint32_t U32() const noexcept {
    static_assert(Offset + 4 <= N, "field outside the record");
    return Byte(Offset) | Byte(Offset + 1) << 8 | Byte(Offset + 2) << 16 | Byte(Offset + 3) << 24;
  }

private:
  std::uint32_t Byte(std::size_t i) const noexcept { return std::to_integer<std::uint32_t>(Bytes[i]); }
};
