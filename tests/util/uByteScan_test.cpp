#include "util/uByteScan.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A buffer of exactly `size` bytes on the heap: a scan that reads one byte
// past its end is caught by the address sanitizer.
std::unique_ptr<char[]> Filled(std::size_t size, char fill) {
  auto bytes = std::make_unique<char[]>(size == 0 ? 1 : size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = fill;
  return bytes;
}

}  // namespace

// Every length around the sixteen-byte block, every place of the first match
// (and none), with a second match after it and a decoy of the other kind before.
TEST(ByteScan, FindsTheFirstMatchOrTheEnd) {
  for (std::size_t size = 0; size <= 50; ++size) {
    for (std::size_t at = 0; at <= size; ++at) {  // at == size: no match
      auto bytes = Filled(size, 'x');
      const char* const begin = bytes.get();
      const char* const end = begin + size;
      if (at < size) bytes[at] = '\n';
      if (at + 3 < size) bytes[at + 3] = '\n';
      EXPECT_EQ(FindByte(begin, end, '\n'), begin + at) << size << " " << at;
      EXPECT_EQ(FindEitherByte(begin, end, '\r', '\n'), begin + at) << size << " " << at;
      if (at < size) bytes[at] = '\r';
      EXPECT_EQ(FindEitherByte(begin, end, '\r', '\n'), begin + at) << size << " " << at;
      EXPECT_EQ(FindByte(begin, end, '\r'), begin + at) << size << " " << at;
      // A search that starts past the first match finds the next one.
      if (at + 1 <= size) {
        const char* const next = at + 3 < size ? begin + at + 3 : end;
        EXPECT_EQ(FindByte(begin + at + 1, end, '\n'), next) << size << " " << at;
      }
    }
  }
}

TEST(ByteScan, BytesAboveAsciiAreOrdinaryValues) {
  auto bytes = Filled(40, '\x80');
  bytes[33] = '\xFF';
  EXPECT_EQ(FindByte(bytes.get(), bytes.get() + 40, '\xFF'), bytes.get() + 33);
  EXPECT_EQ(FindEitherByte(bytes.get(), bytes.get() + 40, '\x7F', '\xFF'), bytes.get() + 33);
  EXPECT_EQ(FindByte(bytes.get(), bytes.get() + 40, '\x7F'), bytes.get() + 40);
}
