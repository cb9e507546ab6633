// Searches of short byte ranges for a small set of byte values, sixteen bytes at a time.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace byte_scan {

constexpr std::ptrdiff_t kBlock = 16;

// Returns the bit mask (bit i for byte i) of the n <= 16 bytes at p that are one of Bytes.
template <unsigned char... Bytes>
inline unsigned shortMask(const char* p, std::ptrdiff_t n) {
    unsigned mask = 0;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(p[i]);
        if (((b == Bytes) || ...)) mask |= 1u << i;
    }
    return mask;
}

// Returns the bit mask of the 16 bytes at p that are one of Bytes.
template <unsigned char... Bytes>
inline unsigned blockMask(const char* p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = (_mm_setzero_si128() | ... | _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(Bytes))));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
#else
    return shortMask<Bytes...>(p, kBlock);
#endif
}

// Returns the bit mask of the bytes of [block, min(block + 16, end)) that are one of Bytes,
// reading only bytes of [first, end) (first <= block < end): a short last block is read as the
// last sixteen bytes of the range when the range is that long.
template <unsigned char... Bytes>
inline unsigned maskAt(const char* first, const char* block, const char* end) {
    const std::ptrdiff_t left = end - block;
    if (left >= kBlock) return blockMask<Bytes...>(block);
    if (end - first >= kBlock) return blockMask<Bytes...>(end - kBlock) >> (kBlock - left);
    return shortMask<Bytes...>(block, left);
}

// Returns the position of the lowest set bit of a mask that is not 0.
inline int lowestBit(unsigned mask) { return __builtin_ctz(mask); }

}  // namespace byte_scan
