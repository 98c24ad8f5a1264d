#pragma once
// Finding the next of one or two byte values in a short run of text, inline.
// Loading a database cuts a hundred thousand lines into fields: most runs
// searched are a few dozen bytes, where a library call costs more than the
// search. Sixteen bytes are compared at a time where the processor has SSE2;
// loads never reach past `end`, the bytes short of a full block are compared
// one by one.
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bytescan_detail {

template <typename Match>
inline const char* FindBytewise(const char* p, const char* end, Match match) noexcept {
  for (; p != end; ++p) {
    if (match(*p)) return p;
  }
  return end;
}

}  // namespace bytescan_detail

// The first byte in [p, end) equal to `a`, or end.
inline const char* FindByte(const char* p, const char* end, char a) noexcept {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, va)));
    if (mask != 0) return p + std::countr_zero(mask);
  }
#endif
  return bytescan_detail::FindBytewise(p, end, [a](char c) { return c == a; });
}

// The first byte in [p, end) equal to `a` or to `b`, or end.
inline const char* FindEitherByte(const char* p, const char* end, char a, char b) noexcept {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
    if (mask != 0) return p + std::countr_zero(mask);
  }
#endif
  return bytescan_detail::FindBytewise(p, end, [a, b](char c) { return c == a || c == b; });
}
