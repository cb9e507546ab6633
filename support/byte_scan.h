// Searches of short byte ranges for small sets of byte values, sixteen bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kanvet {

namespace byte_scan {

constexpr std::ptrdiff_t kBlock = 16;

// The bytes equal to one of Bytes.
template <unsigned char... Bytes>
struct AnyOf {
    // Returns true when b is in the set.
    static constexpr bool test(unsigned char b) { return ((b == Bytes) || ...); }
#if defined(__SSE2__)
    // Returns 0xFF in every lane whose byte is in the set, else 0.
    static __m128i lanes(__m128i v) {
        return (_mm_setzero_si128() | ... | _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(Bytes))));
    }
#endif
};

// The bytes whose value lies in [Low1, High1] or in [Low2, High2].
template <unsigned char Low1, unsigned char High1, unsigned char Low2, unsigned char High2>
struct InRanges {
    // Returns true when b is in the set.
    static bool test(unsigned char b) { return (b >= Low1 && b <= High1) || (b >= Low2 && b <= High2); }
#if defined(__SSE2__)
    // Returns 0xFF in every lane whose byte is in the set, else 0.
    static __m128i lanes(__m128i v) {
        // b lies in [low, high] when b - low, wrapped, is at most high - low.
        auto within = [v](unsigned char low, unsigned char high) {
            const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(low)));
            const __m128i width = _mm_set1_epi8(static_cast<char>(high - low));
            return _mm_cmpeq_epi8(_mm_min_epu8(shifted, width), shifted);
        };
        return _mm_or_si128(within(Low1, High1), within(Low2, High2));
    }
#endif
};

// Returns the bit mask (bit i for byte i) of the n <= 16 bytes at p that are in Set.
template <typename Set>
inline unsigned shortMask(const char* p, std::ptrdiff_t n) {
    unsigned mask = 0;
    for (std::ptrdiff_t i = 0; i < n; ++i)
        if (Set::test(static_cast<unsigned char>(p[i]))) mask |= 1u << i;
    return mask;
}

// Returns the bit mask of the 16 bytes at p that are in Set.
template <typename Set>
inline unsigned blockMask(const char* p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(Set::lanes(v)));
#else
    return shortMask<Set>(p, kBlock);
#endif
}

// Returns the bit mask of the bytes of [block, min(block + 16, end)) that are in Set, reading
// only bytes of [first, end) (first <= block < end): a short last block is read as the last
// sixteen bytes of the range when the range is that long.
template <typename Set>
inline unsigned maskAt(const char* first, const char* block, const char* end) {
    const std::ptrdiff_t left = end - block;
    if (left >= kBlock) return blockMask<Set>(block);
    if (end - first >= kBlock) return blockMask<Set>(end - kBlock) >> (kBlock - left);
    return shortMask<Set>(block, left);
}

// Returns the bit mask of the bytes that are the second byte of a pair, in a stretch of up to 64
// bytes where every byte whose bit is set in lead takes the byte after it. *carry tells on entry
// that the first byte is the second byte of a pair begun before the stretch, and on return that
// the byte after the stretch is.
inline std::uint64_t pairSecondBytes(std::uint64_t lead, bool* carry) {
    constexpr std::uint64_t kEvenBits = 0x5555555555555555ULL;
    const std::uint64_t carried = *carry ? 1 : 0;
    lead &= ~carried;  // a second byte takes nothing, whatever its value
    const std::uint64_t follows = lead << 1 | carried;
    // A run of lead bytes pairs from its start: adding the runs that start on odd bits to the
    // lead mask carries each such run over its end, which tells apart the runs by the parity of
    // their start.
    const std::uint64_t oddStarts = lead & ~kEvenBits & ~follows;
    std::uint64_t evenRuns = 0;
    *carry = __builtin_add_overflow(oddStarts, lead, &evenRuns);
    return (kEvenBits ^ (evenRuns << 1)) & follows;
}

// Returns the position of the lowest set bit of a mask that is not 0.
inline int lowestBit(unsigned mask) { return __builtin_ctz(mask); }
inline int lowestBit(std::uint64_t mask) { return __builtin_ctzll(mask); }

}  // namespace byte_scan

}  // namespace kanvet
