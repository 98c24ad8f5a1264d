// CRC-32 as ZIP uses it. zlib's table-driven crc32 checks a few bytes per
// cycle, which made the check of a database's record text a tenth of its load.
// On x86 processors with carry-less multiplication the bulk of the input is
// folded sixteen bytes at a time instead (the folding method of the polynomial
// in bit-reflected form, with Barrett reduction at the end); the remainder and
// every other processor go through zlib. Both give the same value for every
// input, which the zip tests check against zlib itself.
#include "zip/uZip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>
#define NB_CRC32_FOLDING 1
#endif

namespace {

std::uint32_t ZlibCrc32(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  uLong value = crc;
  // crc32 takes uInt lengths: feed large inputs in pieces.
  while (size != 0) {
    const std::size_t piece = std::min<std::size_t>(size, std::numeric_limits<uInt>::max());
    value = crc32(value, data, static_cast<uInt>(piece));
    data += piece;
    size -= piece;
  }
  return static_cast<std::uint32_t>(value);
}

#ifdef NB_CRC32_FOLDING

// Below this the set-up of the folding costs more than it saves.
constexpr std::size_t kFoldingMinimum = 64;

bool HasCarrylessMultiply() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ecx & bit_PCLMUL) != 0 && (edx & bit_SSE2) != 0;
}

// The constants for the polynomial 0xEDB88320 in bit-reflected form: x^(4*128+32)
// and x^(4*128-32) mod P (fold by four blocks), x^(128+32) and x^(128-32) mod P
// (fold by one block), x^64 mod P (128 to 64 bits), and P with its Barrett
// quotient x^64 / P.
alignas(16) constexpr std::uint64_t kFold4[2] = {0x0154442BD4ull, 0x01C6E41596ull};
alignas(16) constexpr std::uint64_t kFold1[2] = {0x01751997D0ull, 0x00CCAA009Eull};
alignas(16) constexpr std::uint64_t kFold64[2] = {0x0163CD6124ull, 0};
alignas(16) constexpr std::uint64_t kBarrett[2] = {0x01DB710641ull, 0x01F7011641ull};

__attribute__((target("pclmul,sse2"))) __m128i Load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("pclmul,sse2"))) __m128i FoldInto(__m128i acc, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(acc, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// The inverted running CRC over `size` bytes: size is at least kFoldingMinimum
// and a multiple of 16.
__attribute__((target("pclmul,sse2"))) std::uint32_t FoldedCrc(std::uint32_t state, const unsigned char* p,
                                                                std::size_t size) {
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i x2 = Load(p + 16);
  __m128i x3 = Load(p + 32);
  __m128i x4 = Load(p + 48);
  p += 64;
  size -= 64;
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
  for (; size >= 64; p += 64, size -= 64) {
    x1 = FoldInto(x1, k, Load(p));
    x2 = FoldInto(x2, k, Load(p + 16));
    x3 = FoldInto(x3, k, Load(p + 32));
    x4 = FoldInto(x4, k, Load(p + 48));
  }
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
  x1 = FoldInto(x1, k, x2);
  x1 = FoldInto(x1, k, x3);
  x1 = FoldInto(x1, k, x4);
  for (; size >= 16; p += 16, size -= 16) x1 = FoldInto(x1, k, Load(p));

  // 128 bits to 64, then Barrett reduction to 32.
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  __m128i x2r = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2r);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
  x2r = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), x2r);
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), k, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

#endif  // NB_CRC32_FOLDING

}  // namespace

std::uint32_t ZipCrc32(std::string_view data) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t size = data.size();
  std::uint32_t crc = 0;
#ifdef NB_CRC32_FOLDING
  static const bool folding = HasCarrylessMultiply();
  if (folding && size >= kFoldingMinimum) {
    const std::size_t folded = size & ~std::size_t{15};
    crc = ~FoldedCrc(~crc, p, folded);
    p += folded;
    size -= folded;
  }
#endif
  return ZlibCrc32(crc, p, size);
}
