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
// Returns, in every byte, 0 where the byte of v lies in [Low, High], else a byte that is not 0.
template <unsigned char Low, unsigned char High>
inline __m128i outOfRange(__m128i v) {
    // b - low, wrapped, exceeds high - low by what the saturated difference keeps.
    const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(Low)));
    return _mm_subs_epu8(shifted, _mm_set1_epi8(static_cast<char>(High - Low)));
}

// Returns 0xFFFF in every 16-bit lane of v (a pair: its lead byte low, its trail byte high) that
// holds the pair Lead Trail, else 0.
template <unsigned char Lead, unsigned char Trail>
inline __m128i pairEqualTo(__m128i v) {
    return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(Trail << 8 | Lead)));
}
#endif

// The hiragana ぁ-ん (0x829F-0x82F1) and the long vowel mark ー (0x815B): the characters of most readings.
struct KanaPairs {
    // Returns true when the pair lead trail is in the set.
    static constexpr bool has(unsigned char lead, unsigned char trail) {
        return (lead == 0x82 && trail >= 0x9F && trail <= 0xF1) || (lead == 0x81 && trail == 0x5B);
    }
#if defined(__SSE2__)
    // Returns 16 bytes (lead bytes in the even lanes) with both lanes of every pair of the set at
    // 0xFF, and those of every other pair at 0. Read as a 16-bit lane (its lead byte low), a pair
    // is a kana exactly when it less 0x9F82 is at most 0x5200 with a low byte of 0.
    static __m128i pairLanes(__m128i v) {
        const __m128i offset = _mm_sub_epi16(v, _mm_set1_epi16(static_cast<short>(0x9F82)));
        const __m128i beyond = _mm_subs_epu16(offset, _mm_set1_epi16(0x5200));
        const __m128i away = _mm_or_si128(beyond, _mm_and_si128(offset, _mm_set1_epi16(0x00FF)));
        const __m128i kana = _mm_cmpeq_epi16(away, _mm_setzero_si128());
        return _mm_or_si128(kana, pairEqualTo<0x81, 0x5B>(v));
    }
#endif
};

// The kanji leads 0x88-0x9F and 0xE0-0xEA with any trail byte.
struct KanjiPairs {
    // Returns true when the pair lead trail is in the set.
    static constexpr bool has(unsigned char lead, unsigned char trail) {
        const bool kanjiLead = (lead >= 0x88 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA);
        const bool trailByte = trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
        return kanjiLead && trailByte;
    }
#if defined(__SSE2__)
    // Returns the lanes of the pairs of the set, as KanaPairs::pairLanes does. Every byte is
    // tested both ways: the lead test is kept from the even bytes and the trail test from the odd.
    static __m128i pairLanes(__m128i v) {
        const __m128i leadOff = _mm_min_epu8(outOfRange<0x88, 0x9F>(v), outOfRange<0xE0, 0xEA>(v));
        const __m128i trailOff =
            _mm_or_si128(outOfRange<0x40, 0xFC>(v), _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0x7F))));
        const __m128i off = _mm_or_si128(_mm_slli_epi16(leadOff, 8), _mm_srli_epi16(trailOff, 8));
        return _mm_cmpeq_epi16(off, _mm_setzero_si128());
    }
#endif
};

// KanaPairs and KanjiPairs: the characters of most notations.
struct KanjiKanaPairs {
    // Returns true when the pair lead trail is in the set.
    static constexpr bool has(unsigned char lead, unsigned char trail) {
        return KanjiPairs::has(lead, trail) || KanaPairs::has(lead, trail);
    }
#if defined(__SSE2__)
    // Returns the lanes of the pairs of the set, as KanaPairs::pairLanes does.
    static __m128i pairLanes(__m128i v) { return _mm_or_si128(KanjiPairs::pairLanes(v), KanaPairs::pairLanes(v)); }
#endif
};

// What a text of pairs holds, as scanKanjiKana tells it.
enum class KanjiKanaScan {
    Other,      // a pair of neither set
    WithKana,   // pairs of KanjiKanaPairs only, one of KanaPairs among them
    KanjiOnly,  // pairs of KanjiPairs only (or none)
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

// Returns true when every lane is set in lanes.
inline bool allLanes(__m128i lanes) { return _mm_movemask_epi8(lanes) == 0xFFFF; }
#endif

// Returns allPairsInSlowly<Set>(text, length) (length even), eight pairs at a time where SSE2 is
// there; every byte read lies in the text.
template <typename Set>
inline bool allPairsIn(const char* text, std::size_t length) {
#if defined(__SSE2__)
    if (length == 0) return true;
    if (length <= 16) return allLanes(Set::pairLanes(pairBlock(text, length)));
    // Up to 32 bytes: the first and the last sixteen, which overlap by an even number of bytes,
    // told by one mask.
    const __m128i last = Set::pairLanes(pairBlock(text + length - 16, 16));
    if (length <= 32) return allLanes(_mm_and_si128(Set::pairLanes(pairBlock(text, 16)), last));
    // Whole blocks from the start, then the last sixteen.
    for (std::size_t at = 0; at + 16 < length; at += 16)
        if (!allLanes(Set::pairLanes(pairBlock(text + at, 16)))) return false;
    return allLanes(last);
#else
    return allPairsInSlowly<Set>(text, length);
#endif
}

// Returns what the length bytes at text (length even) hold, one pair at a time.
inline KanjiKanaScan scanKanjiKanaSlowly(const char* text, std::size_t length) {
    if (!allPairsInSlowly<KanjiKanaPairs>(text, length)) return KanjiKanaScan::Other;
    return allPairsInSlowly<KanjiPairs>(text, length) ? KanjiKanaScan::KanjiOnly : KanjiKanaScan::WithKana;
}

// Returns scanKanjiKanaSlowly(text, length) (length even), eight pairs at a time where SSE2 is
// there; every byte read lies in the text.
inline KanjiKanaScan scanKanjiKana(const char* text, std::size_t length) {
#if defined(__SSE2__)
    if (length == 0) return KanjiKanaScan::KanjiOnly;
    // The lanes of the pairs of either set, and those of the kana, of every block; blocks as
    // allPairsIn reads them.
    __m128i all = _mm_set1_epi8(-1);
    __m128i kana = _mm_setzero_si128();
    const auto take = [&](const char* block, std::size_t bytes) {
        const __m128i v = pairBlock(block, bytes);
        const __m128i kanaLanes = KanaPairs::pairLanes(v);
        all = _mm_and_si128(all, _mm_or_si128(KanjiPairs::pairLanes(v), kanaLanes));
        kana = _mm_or_si128(kana, kanaLanes);
    };
    if (length <= 16) {
        take(text, length);
    } else {
        for (std::size_t at = 0; at + 16 < length; at += 16) {
            take(text + at, 16);
            if (length > 32 && !allLanes(all)) return KanjiKanaScan::Other;
        }
        take(text + length - 16, 16);
    }
    if (!allLanes(all)) return KanjiKanaScan::Other;
    return _mm_movemask_epi8(kana) != 0 ? KanjiKanaScan::WithKana : KanjiKanaScan::KanjiOnly;
#else
    return scanKanjiKanaSlowly(text, length);
#endif
}

}  // namespace pair_scan

}  // namespace kanvet
