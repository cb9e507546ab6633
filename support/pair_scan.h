// Quick tests of a stretch of double-byte characters against a small set of pairs, eight pairs at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kanvet {

namespace pair_scan {

#if defined(__SSE2__)
// Returns 0xFF in every lane of v whose byte lies in [Low, High], else 0.
template <unsigned char Low, unsigned char High>
inline __m128i inRange(__m128i v) {
    // b lies in [low, high] when b - low, wrapped, is at most high - low.
    const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(Low)));
    return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(static_cast<char>(High - Low))), shifted);
}

// Returns 0xFF in every lane of v equal to B, else 0.
template <unsigned char B>
inline __m128i equalTo(__m128i v) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(B)));
}
#endif

// The hiragana ぁ-ん (0x829F-0x82F1) and the long vowel mark ー (0x815B): the characters of most readings.
struct KanaPairs {
    // Returns true when the pair lead trail is in the set.
    static constexpr bool has(unsigned char lead, unsigned char trail) {
        return (lead == 0x82 && trail >= 0x9F && trail <= 0xF1) || (lead == 0x81 && trail == 0x5B);
    }
#if defined(__SSE2__)
    // Returns 16 bytes (lead bytes in the even lanes) with the lead lane of every pair of the set
    // at 0xFF, and the others at 0 (the trail lanes 0).
    static __m128i pairLanes(__m128i v) {
        const __m128i kana = _mm_and_si128(equalTo<0x82>(v), _mm_srli_epi16(inRange<0x9F, 0xF1>(v), 8));
        const __m128i mark = _mm_and_si128(equalTo<0x81>(v), _mm_srli_epi16(equalTo<0x5B>(v), 8));
        return _mm_or_si128(kana, mark);
    }
#endif
};

// KanaPairs and the kanji leads 0x88-0x9F and 0xE0-0xEA with any trail byte: the characters of
// most notations.
struct KanjiKanaPairs {
    // Returns true when the pair lead trail is in the set.
    static constexpr bool has(unsigned char lead, unsigned char trail) {
        const bool kanjiLead = (lead >= 0x88 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA);
        const bool trailByte = trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
        return (kanjiLead && trailByte) || KanaPairs::has(lead, trail);
    }
#if defined(__SSE2__)
    // Returns the lanes of the pairs of the set, as KanaPairs::pairLanes does.
    static __m128i pairLanes(__m128i v) {
        const __m128i lead = _mm_or_si128(inRange<0x88, 0x9F>(v), inRange<0xE0, 0xEA>(v));
        const __m128i trail = _mm_andnot_si128(equalTo<0x7F>(v), inRange<0x40, 0xFC>(v));
        return _mm_or_si128(_mm_and_si128(lead, _mm_srli_epi16(trail, 8)), KanaPairs::pairLanes(v));
    }
#endif
};

// Returns true when every pair of the length bytes at text (length even) is in Set, one pair at a time.
template <typename Set>
bool allPairsInSlowly(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; i += 2)
        if (!Set::has(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]))) return false;
    return true;
}

#if defined(__SSE2__)
// Returns 16 bytes of the length bytes at text (2 <= length <= 16, even), every lane a byte of the
// text at a position of the same parity, so that the even lanes hold lead bytes: shorter texts are
// read as two overlapping halves, and every byte read lies in the text.
inline __m128i pairBlock(const char* text, std::size_t length) {
    if (length == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    if (length >= 8) {
        std::uint64_t front = 0, back = 0;
        std::memcpy(&front, text, 8);
        std::memcpy(&back, text + length - 8, 8);
        return _mm_set_epi64x(static_cast<long long>(back), static_cast<long long>(front));
    }
    if (length >= 4) {
        std::uint32_t front = 0, back = 0;
        std::memcpy(&front, text, 4);
        std::memcpy(&back, text + length - 4, 4);
        return _mm_set_epi32(static_cast<int>(back), static_cast<int>(front), static_cast<int>(back),
                             static_cast<int>(front));
    }
    std::uint16_t pair = 0;
    std::memcpy(&pair, text, 2);
    return _mm_set1_epi16(static_cast<short>(pair));
}

// Returns true when the lead lane of every pair is set in lanes.
inline bool allLanes(__m128i lanes) { return (_mm_movemask_epi8(lanes) & 0x5555) == 0x5555; }
#endif

// Returns allPairsInSlowly<Set>(text, length) (length even), eight pairs at a time where SSE2 is
// there; every byte read lies in the text.
template <typename Set>
inline bool allPairsIn(const char* text, std::size_t length) {
#if defined(__SSE2__)
    if (length == 0) return true;
    if (length <= 16) return allLanes(Set::pairLanes(pairBlock(text, length)));
    // Whole blocks from the start, then the last sixteen bytes, which overlap the block before
    // them by an even number of bytes.
    for (std::size_t at = 0; at + 16 < length; at += 16)
        if (!allLanes(Set::pairLanes(pairBlock(text + at, 16)))) return false;
    return allLanes(Set::pairLanes(pairBlock(text + length - 16, 16)));
#else
    return allPairsInSlowly<Set>(text, length);
#endif
}

}  // namespace pair_scan

}  // namespace kanvet
