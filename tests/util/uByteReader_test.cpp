// The bounded reader every read of untrusted bytes goes through: bounds that cannot overflow,
// reads that straddle its cached blocks, and a file that shrinks while it is open.
#include "util/uByteReader.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Each byte depends on its index, and the i / 251 term breaks the 256-byte repeat of i * 7, so a
// read from the wrong offset shows; byte 251, for example, is (1757 + 1) & 0xFF = 0xDE.
std::vector<std::byte> Pattern(std::size_t size) {
  std::vector<std::byte> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = std::byte((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Reports a size it no longer has, like a file cut short after it was opened.
class TShrunkSource final : public TByteSource {
public:
  TShrunkSource(std::span<const std::byte> bytes, std::uint64_t claimedSize) : inner_(bytes), claimed_(claimedSize) {}
  std::uint64_t Size() const override { return claimed_; }
  // Reads go to the real bytes only, so past their end the count comes back smaller than Size()
  // promised.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> out) override { return inner_.ReadAt(offset, out); }

private:
  TMemoryByteSource inner_;
  std::uint64_t claimed_;
};

}  // namespace

TEST(BoundedReader, HoldsChecksWithoutOverflow) {
  const std::vector<std::byte> bytes = Pattern(100);
  TMemoryByteSource source(bytes);
  TBoundedReader reader(source);
  constexpr TFilePos kMax = std::numeric_limits<TFilePos>::max();
  struct Case { TFilePos pos; std::uint64_t count; bool holds; };
  // Each case says whether [pos, pos + count) fits in the 100 bytes: an empty range at the end,
  // (100, 0), fits but (101, 0) does not, and pairs whose sum would overflow, such as kMax + 1 or
  // 50 plus the largest count, must be refused rather than wrap.
  const Case cases[] = {
      {0, 100, true}, {0, 101, false}, {99, 1, true}, {100, 0, true}, {100, 1, false},
      {-1, 1, false}, {std::numeric_limits<TFilePos>::min(), 4, false}, {kMax, 1, false},
      {50, std::numeric_limits<std::uint64_t>::max(), false}, {101, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(reader.Holds(c.pos, c.count), c.holds) << c.pos << " " << c.count;
}

TEST(BoundedReader, ReadsMatchTheBytesAcrossBlockEdgesAndEvictions) {
  const std::vector<std::byte> bytes = Pattern(300 * 1024);
  TMemoryByteSource source(bytes);
  TBoundedReader reader(source);
  const TFilePos size = reader.Size();
  struct Case { TFilePos pos; std::size_t count; };
  // Offsets next to multiples of 4096 and 8192 and a read of 64 KB cross block edges; the last
  // three cases start at the end, before the start and past the end.
  std::vector<Case> cases = {
      {0, 64}, {4095, 2}, {4094, 4096 + 4}, {8190, 8192}, {8190, 8193}, {10, 65536}, {131000, 1024},
      {size - 3, 8}, {size - 70000, 80000}, {5, 3}, {size, 4}, {-2, 4}, {size + 10, 4},
  };
  // More places than there are cached blocks, visited twice, so blocks are evicted and refilled.
  for (int round = 0; round < 2; ++round) {
    // With 307200 bytes and a step of 9000 each round adds 35 reads, at 100, 9100 and so on up to
    // 306100.
    for (TFilePos at = 100; at < size; at += 9000) cases.push_back({at, 300});
  }
  for (const Case& c : cases) {
    std::vector<std::byte> out(c.count, std::byte{0xEE});
    const std::size_t got = reader.ReadUpTo(c.pos, out);
    // Only the part of [pos, pos + count) inside the data counts: {size - 3, 8} expects 3 bytes,
    // {size, 4} none.
    const std::size_t expected =
        c.pos < 0 || c.pos >= size ? 0 : std::min<std::size_t>(c.count, static_cast<std::size_t>(size - c.pos));
    ASSERT_EQ(got, expected) << c.pos << " " << c.count;
    for (std::size_t i = 0; i < got; ++i) ASSERT_EQ(out[i], bytes[c.pos + i]) << c.pos << "+" << i;
    EXPECT_EQ(reader.ReadExact(c.pos, out), expected == c.count);
  }
}

TEST(BoundedReader, CStringsStopAtNulCapOrEnd) {
  const std::string text = std::string("abc\0def", 7) + "0123456789";
  const auto bytes = std::as_bytes(std::span(text));
  TMemoryByteSource source(bytes);
  TBoundedReader reader(source);
  struct Case { TFilePos pos; std::size_t max; const char* expected; };
  // Reading stops at a zero byte, at max characters or at the end of the 17 bytes: {4, 5} stops at
  // the cap with "def01", {16, 100} gets the last byte and {3, 10} starts on the zero.
  const Case cases[] = {
      {0, 100, "abc"}, {0, 2, "ab"}, {3, 10, ""}, {4, 100, "def0123456789"}, {4, 5, "def01"}, {8, 100, "123456789"},
      {16, 100, "9"}, {17, 100, ""}, {-1, 100, ""}, {4, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(reader.ReadCString(c.pos, c.max), c.expected) << c.pos;
}

TEST(BoundedReader, FileShrunkSinceOpeningGivesShortReads) {
  const std::vector<std::byte> bytes = Pattern(100);
  // Claims 1000 bytes but holds 100, so checks against Size() pass where the source runs dry.
  TShrunkSource source(bytes, 1000);
  TBoundedReader reader(source);
  std::vector<std::byte> out(8);
  EXPECT_TRUE(reader.ReadExact(90, std::span(out).first(8)));
  // Only 4 real bytes remain from 96, so ReadExact fails and ReadUpTo below returns 4.
  EXPECT_FALSE(reader.ReadExact(96, out));
  EXPECT_EQ(reader.ReadUpTo(96, out), 4u);
  EXPECT_EQ(reader.ReadUpTo(500, out), 0u);
  // The string from 98 ends with the real bytes after 2 characters, with no zero byte seen.
  EXPECT_EQ(reader.ReadCString(98, 50).size(), 2u);
}

// Numbers and views: the same answers from bytes in memory and from a source
// read through the cache (a file), except that only memory can be viewed.
TEST(BoundedReader, NumbersAndViewsStayInside) {
  const std::vector<std::byte> bytes = {std::byte{0x01}, std::byte{0x02}, std::byte{0x03}, std::byte{0x04},
                                        std::byte{0xFF}};
  TMemoryByteSource memory(bytes);
  TShrunkSource file(bytes, bytes.size());  // same bytes, no Contiguous()
  struct Case {
    TFilePos pos;
    std::optional<std::uint16_t> u16;
    std::optional<std::uint32_t> u32;
  };
  // Values are little-endian: at 1 the bytes 02 03 04 FF give 0xFF040302; at 3 only two bytes
  // remain, so U16 works and U32 does not.
  const Case cases[] = {
      {0, 0x0201, 0x04030201}, {1, 0x0302, 0xFF040302}, {3, 0xFF04, std::nullopt},
      {4, std::nullopt, std::nullopt}, {5, std::nullopt, std::nullopt}, {-1, std::nullopt, std::nullopt},
      {std::numeric_limits<TFilePos>::max(), std::nullopt, std::nullopt},
  };
  for (TByteSource* source : {static_cast<TByteSource*>(&memory), static_cast<TByteSource*>(&file)}) {
    TBoundedReader reader(*source);
    for (const Case& c : cases) {
      EXPECT_EQ(reader.U16(c.pos), c.u16) << c.pos;
      EXPECT_EQ(reader.U32(c.pos), c.u32) << c.pos;
    }
  }
  TBoundedReader inMemory(memory), onFile(file);
  ASSERT_TRUE(inMemory.View(1, 4).has_value());
  EXPECT_EQ(inMemory.View(1, 4)->data(), bytes.data() + 1);  // a view, not a copy
  EXPECT_EQ(inMemory.View(1, 4)->size(), 4u);
  EXPECT_FALSE(inMemory.View(2, 4).has_value());
  EXPECT_FALSE(inMemory.View(-1, 1).has_value());
  EXPECT_FALSE(inMemory.View(1, std::numeric_limits<std::uint64_t>::max()).has_value());
  EXPECT_TRUE(inMemory.View(5, 0).has_value());
  // A source read through the cache exposes no contiguous memory, so even an in-range view is
  // refused.
  EXPECT_FALSE(onFile.View(0, 1).has_value());
}
