// Constant tables of the Shift-JIS primitives: byte classes, character classes, width and sound-mark maps.
#pragma once

#include <array>
#include <cstdint>

#include "support/sjis.h"
#include "support/sjis_bytes.h"

namespace kanvet {

namespace sjis_tables {

using namespace sjis_bytes;

// ---- Character classes ----

// Returns the class of a single-byte code, testing letter, digit, half-width kana, symbol, other.
constexpr CharClass singleByteClass(std::uint16_t bits) {
    if (bits & (kCapitalBit | kSmallLetterBit)) return AsciiLetter;
    if (bits & kDigitBit) return AsciiDigit;
    if (bits & (kHalfKanaPunctBit | kHalfKatakanaBit)) return HalfKana;
    if (bits & kSymbolBit) return AsciiSymbol;
    return OtherByte;
}

// Returns the class of every single-byte code.
constexpr std::array<CharClass, 256> makeSingleByteClass() {
    std::array<CharClass, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = singleByteClass(kByteClass[b]);
    return t;
}

constexpr std::array<CharClass, 256> kSingleByteClass = makeSingleByteClass();

struct CodeRange {
    SjisChar first;
    SjisChar last;
    CharClass cls;
};

// Double-byte ranges in the classifier's test order; every other double-byte code is WideSymbol.
constexpr CodeRange kWideRanges[] = {
    {0x8152, 0x8159, Kanji},     {0x889F, 0x9872, Kanji},      {0x989F, 0xEA9E, Kanji},
    {0x829F, 0x82F1, Hiragana},  {0x8260, 0x8279, WideLetter}, {0x8281, 0x829A, WideLetter},
    {0x824F, 0x8258, WideDigit}, {0x8340, 0x837E, Katakana},   {0x8380, 0x8396, Katakana},
};

// Marks a high byte whose 256 codes do not all share one class; kWideRanges decides then.
constexpr CharClass kMixedLead = static_cast<CharClass>(-1);

// Returns, per high byte, the class shared by all its codes, or kMixedLead.
constexpr std::array<CharClass, 256> makeLeadClass() {
    std::array<CharClass, 256> t{};
    for (unsigned hi = 0; hi < 256; ++hi) {
        unsigned lo = hi << 8, top = lo | 0xFF;
        CharClass c = WideSymbol;
        for (const CodeRange& r : kWideRanges) {
            if (r.first <= lo && top <= r.last) {
                c = r.cls;
                break;
            }
            if (r.first <= top && lo <= r.last) c = kMixedLead;
        }
        t[hi] = c;
    }
    return t;
}

constexpr std::array<CharClass, 256> kLeadClass = makeLeadClass();

// The high bytes whose codes do not share one class, numbered in order (0 for every other byte).
constexpr std::array<std::uint8_t, 256> makeMixedIndex() {
    std::array<std::uint8_t, 256> t{};
    std::uint8_t next = 1;
    for (unsigned hi = 0; hi < 256; ++hi)
        if (kLeadClass[hi] == kMixedLead) t[hi] = next++;
    return t;
}

constexpr std::array<std::uint8_t, 256> kMixedIndex = makeMixedIndex();

// Returns the number of mixed high bytes.
constexpr int countMixed() {
    int n = 0;
    for (unsigned hi = 0; hi < 256; ++hi) n += kLeadClass[hi] == kMixedLead ? 1 : 0;
    return n;
}

// The class of every code of a mixed high byte, row kMixedIndex[hi], column the low byte.
constexpr auto makeMixedClass() {
    std::array<std::array<CharClass, 256>, countMixed() + 1> t{};
    for (unsigned hi = 0; hi < 256; ++hi) {
        if (kMixedIndex[hi] == 0) continue;
        for (unsigned lo = 0; lo < 256; ++lo) {
            unsigned code = hi << 8 | lo;
            CharClass c = WideSymbol;
            for (const CodeRange& r : kWideRanges)
                if (code >= r.first && code <= r.last) {
                    c = r.cls;
                    break;
                }
            t[kMixedIndex[hi]][lo] = c;
        }
    }
    return t;
}

constexpr auto kMixedClass = makeMixedClass();

// ---- Printable ASCII to full width ----

struct WideSymbolEntry {
    unsigned char ascii;
    SjisChar wide;
};

constexpr WideSymbolEntry kWideSymbols[] = {
    {0x20, 0x8140}, {0x21, 0x8149}, {0x22, 0x8168}, {0x23, 0x8194}, {0x24, 0x8190}, {0x25, 0x8193}, {0x26, 0x8195},
    {0x27, 0x8166}, {0x28, 0x8169}, {0x29, 0x816A}, {0x2A, 0x8196}, {0x2B, 0x817B}, {0x2C, 0x8143}, {0x2D, 0x817C},
    {0x2E, 0x8144}, {0x2F, 0x815E}, {0x3A, 0x8146}, {0x3B, 0x8147}, {0x3C, 0x8183}, {0x3D, 0x8181}, {0x3E, 0x8184},
    {0x3F, 0x8148}, {0x40, 0x8197}, {0x5B, 0x816D}, {0x5C, 0x818F}, {0x5D, 0x816E}, {0x5E, 0x814F}, {0x5F, 0x8151},
    {0x60, 0x8165}, {0x7B, 0x816F}, {0x7C, 0x8162}, {0x7D, 0x8170}, {0x7E, 0x8150},
};

// Returns the full-width code of every byte 0x20..0x7E (index byte - 0x20).
constexpr std::array<SjisChar, 95> makeAsciiWide() {
    std::array<SjisChar, 95> t{};
    for (unsigned b = 0x30; b <= 0x39; ++b) t[b - 0x20] = static_cast<SjisChar>(0x824F + (b - 0x30));
    for (unsigned b = 0x41; b <= 0x5A; ++b) t[b - 0x20] = static_cast<SjisChar>(0x8260 + (b - 0x41));
    for (unsigned b = 0x61; b <= 0x7A; ++b) t[b - 0x20] = static_cast<SjisChar>(0x8281 + (b - 0x61));
    for (const WideSymbolEntry& e : kWideSymbols) t[e.ascii - 0x20] = e.wide;
    return t;
}

constexpr std::array<SjisChar, 95> kAsciiWide = makeAsciiWide();

// ---- Half-width kana 0xA1..0xDF to full width (kana letters become hiragana) ----

constexpr SjisChar kHalfKanaWide[0xDF - 0xA1 + 1] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145,  // ｡ ｢ ｣ ､ ･
    0x82F0,                                  // ｦ
    0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7,  // ｧ ｨ ｩ ｪ ｫ
    0x82E1, 0x82E3, 0x82E5, 0x82C1,          // ｬ ｭ ｮ ｯ
    0x815B,                                  // ｰ
    0x82A0, 0x82A2, 0x82A4, 0x82A6, 0x82A8,  // ｱ ｲ ｳ ｴ ｵ
    0x82A9, 0x82AB, 0x82AD, 0x82AF, 0x82B1,  // ｶ ｷ ｸ ｹ ｺ
    0x82B3, 0x82B5, 0x82B7, 0x82B9, 0x82BB,  // ｻ ｼ ｽ ｾ ｿ
    0x82BD, 0x82BF, 0x82C2, 0x82C4, 0x82C6,  // ﾀ ﾁ ﾂ ﾃ ﾄ
    0x82C8, 0x82C9, 0x82CA, 0x82CB, 0x82CC,  // ﾅ ﾆ ﾇ ﾈ ﾉ
    0x82CD, 0x82D0, 0x82D3, 0x82D6, 0x82D9,  // ﾊ ﾋ ﾌ ﾍ ﾎ
    0x82DC, 0x82DD, 0x82DE, 0x82DF, 0x82E0,  // ﾏ ﾐ ﾑ ﾒ ﾓ
    0x82E2, 0x82E4, 0x82E6,                  // ﾔ ﾕ ﾖ
    0x82E7, 0x82E8, 0x82E9, 0x82EA, 0x82EB,  // ﾗ ﾘ ﾙ ﾚ ﾛ
    0x82ED, 0x82F1,                          // ﾜ ﾝ
    0x814A, 0x814B,                          // ﾞ ﾟ
};

// ---- Sound-mark joins ----

constexpr SjisChar kVoicedMark = 0x814A;      // ゛
constexpr SjisChar kSemiVoicedMark = 0x814B;  // ゜

// count kana from first, step codes apart. After ゛ a kana becomes voiced (code + 1, or the fixed
// code voiced when it is not 0); after ゜ it becomes code + 2 when semiVoiced is set.
struct JoinRow {
    SjisChar first;
    unsigned count;
    unsigned step;
    SjisChar voiced;
    bool semiVoiced;
};

constexpr JoinRow kJoinRows[] = {
    {0x82A9, 12, 2, 0, false},      // か き く け こ さ し す せ そ た ち
    {0x82C2, 3, 2, 0, false},       // つ て と
    {0x82CD, 5, 3, 0, true},        // は ひ ふ へ ほ
    {0x834A, 12, 2, 0, false},      // カ キ ク ケ コ サ シ ス セ ソ タ チ
    {0x8363, 3, 2, 0, false},       // ツ テ ト
    {0x836E, 5, 3, 0, true},        // ハ ヒ フ ヘ ホ
    {0x82A4, 1, 1, 0x8394, false},  // う -> ヴ
    {0x8345, 1, 1, 0x8394, false},  // ウ -> ヴ
};

// ---- Case folding: small letters to capitals ----

struct FoldRange {
    SjisChar first;
    SjisChar last;
    SjisChar delta;
};

constexpr FoldRange kFoldRanges[] = {
    {0x0061, 0x007A, 0x20},  // a-z
    {0x8281, 0x829A, 0x21},  // ａ-ｚ
    {0x83BF, 0x83D6, 0x20},  // α-ω
    {0x8470, 0x847E, 0x30},  // а-н
    {0x8480, 0x8491, 0x31},  // о-я
};

}  // namespace sjis_tables

}  // namespace kanvet
