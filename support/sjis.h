// Shift-JIS vocabulary: character codes, byte classes, character walks, the classifier and the kana/width conversions.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/sjis_bytes.h"
#include "support/sjis_char.h"
#include "support/sjis_tables.h"

namespace kanvet {

// ---- Text walks (lenient pairing: a lead byte takes whatever byte follows, unless it is the terminator) ----

// Returns the number of characters; a lead byte directly before the terminator is not counted.
long sjisLength(const char* text);
// Returns the position after the first n characters (the terminator if the text is shorter; text if n <= 0).
const char* sjisAdvance(const char* text, long n);
char* sjisAdvance(char* text, long n);
// Copies at most n characters; the destination is terminated only if the terminator was copied. Returns dst.
char* sjisCopyN(char* dst, const char* src, long n);
// Returns -1, 0 or +1 comparing the first n characters by their codes (the end compares lowest).
int sjisCompareN(const char* a, const char* b, long n);
// Returns the position of the first character with that code, or nullptr; code 0 finds the terminator.
const char* sjisFindChar(const char* text, SjisChar code);
// Returns the position of the first character-aligned occurrence of pattern, or nullptr.
const char* sjisFindText(const char* text, const char* pattern);
// Reverses the text in place by characters and returns it.
char* sjisReverse(char* text);

// ---- Readers, writer and classifier (strict pairing: a lead byte pairs only with a trail byte) ----

// Returns the code of the character at p (0 at the terminator).
inline SjisChar charAt(const char* p);
// Returns the code of the character at the cursor and moves the cursor past it. At the
// terminator it returns 0 and the cursor stays, so no walk is led past the terminator.
inline SjisChar readChar(const char*& cursor);
// Writes code at p followed by a terminator; returns the position of that terminator.
char* writeChar(char* p, SjisChar code);
// Returns the position after one character under strict pairing (a lead byte followed by a
// trail byte is two bytes, anything else one; at the terminator, one past it).
const char* advanceStrictChar(const char* p);
char* advanceStrictChar(char* p);
// Returns the class of the character at the cursor, stores its code and moves the cursor past it
// (at the terminator: OtherByte, code 0, the cursor stays).
inline CharClass classifyChar(const char*& cursor, SjisChar* code);
// Returns the class of the character at the cursor and moves the cursor past it.
inline CharClass classifyChar(const char*& cursor);
// Returns the class of the character at p without moving.
inline CharClass charClassAt(const char* p);
// Returns the class of a code as the classifier sees it (a code below 0x100 is a single byte).
constexpr CharClass classOfCode(SjisChar code);
// Returns classOfCode(code) for a code of 0x100 or more.
constexpr CharClass classOfPairCode(SjisChar code);

// ---- Conversions ----

// Returns the full-width form of printable ASCII; every other code unchanged.
SjisChar asciiToWide(SjisChar code);
// Returns the full-width form of printable ASCII and half-width kana (kana become hiragana).
constexpr SjisChar widenChar(SjisChar code);
// Returns the hiragana of a katakana ァ..ン; every other code unchanged.
constexpr SjisChar toHiragana(SjisChar code);
// Returns the kana/width conversion of one character on its own: widened (the double quote kept)
// and then hiragana. A sound mark among its results may still join the kana before it.
constexpr SjisChar kanaWidthChar(SjisChar code);
// Returns true for ゛ and ゜, the only codes joinSoundMark can change.
constexpr bool isSoundMark(SjisChar code);
// Returns the voiced/semi-voiced kana when code is ゛/゜ and previous can take it; else code.
constexpr SjisChar joinSoundMark(SjisChar previous, SjisChar code);
// Returns the capital of a small ASCII, full-width, Greek or Cyrillic letter; else code.
constexpr SjisChar foldCase(SjisChar code);
// Returns true when code is a double-byte character (lead and trail byte) that folding for
// comparison writes as it stands wherever it stands: widening, hiragana and case folding leave
// it as it is, and it is no sound mark, which would join the character before it.
constexpr bool foldKeepsCode(SjisChar code);
// Returns the code that folding for comparison writes for the double-byte character code when it
// writes one other double-byte character in its place whatever stands around it (a katakana
// becomes its hiragana, a small letter its capital): code is no sound mark, and what it folds to
// is neither a sound mark, which would join the character before, nor a single byte. Else 0,
// also for every code that folding keeps.
constexpr SjisChar pairFoldOf(SjisChar code);
// Writes the source to dst, converted (widened, hiragana, sound marks joined; the double
// quote kept) when convert is true, else copied. dst holds 2 * strlen(src) + 1 bytes.
void normaliseKanaWidth(char* dst, const char* src, bool convert);
// Writes one character of normaliseKanaWidth's conversion: code converted, joined to the conversion
// of the character before it (previous, written just before out) where code is a sound mark that it
// takes. Returns the end of what was written; previous becomes the code written last.
char* writeKanaWidthChar(char* out, SjisChar& previous, SjisChar code);
// Returns true when no character of text converts to a sound mark: normaliseKanaWidth, converting,
// then writes any text made only of such texts character by character, each as kanaWidthChar
// converts it (only a mark joins the kana before it).
bool kanaWidthConvertsEachAlone(const char* text);
// Returns a new ordinary-heap text: the folded form used for case/width/kana-insensitive comparison.
char* foldForCompare(const char* text);
// Writes the folded form of text to dst, which holds 2 * strlen(text) + 1 bytes; returns the
// position of the terminator written.
char* foldForCompareInto(char* dst, const char* text);

// ---- Sets of double-byte codes, for checks that must not walk a rule per character ----

// One bit per code lead byte * 256 + trail byte.
struct CodeSet {
    std::array<std::uint64_t, 1024> words{};

    // Returns true when the double-byte character lead trail is in the set.
    constexpr bool has(unsigned char lead, unsigned char trail) const {
        return hasCode(static_cast<unsigned>(lead) << 8 | trail);
    }
    // Returns true when the code lead * 256 + trail (below 0x10000) is in the set.
    constexpr bool hasCode(unsigned code) const { return (words[code >> 6] >> (code & 63) & 1) != 0; }
};

// Returns the set of the double-byte characters (lead byte, trail byte) for which in(code) holds.
template <typename Predicate>
constexpr CodeSet makeCodeSet(Predicate in) {
    CodeSet set;
    for (unsigned lead = 0; lead < 256; ++lead) {
        if (!isLeadByte(static_cast<unsigned char>(lead))) continue;
        for (unsigned trail = 0; trail < 256; ++trail) {
            unsigned code = lead << 8 | trail;
            if (isTrailByte(static_cast<unsigned char>(trail)) && in(static_cast<SjisChar>(code)))
                set.words[code >> 6] |= std::uint64_t{1} << (code & 63);
        }
    }
    return set;
}

// Returns the code of the two bytes at p, the first as the high byte, read in one load.
inline unsigned pairCodeAt(const char* p) {
    std::uint16_t two;
    std::memcpy(&two, p, 2);
    if constexpr (std::endian::native == std::endian::little) two = static_cast<std::uint16_t>(two >> 8 | two << 8);
    return two;
}

// The double-byte characters for which foldKeepsCode holds, built once at compile time (sjis.cpp).
// The folding itself, the loader's check of table texts and the plain-field route of the field check
// all test against this one table.
extern const CodeSet kFoldKeptCodes;

// The lead bytes of the only double-byte characters that fold one to one (pairFoldOf is not 0):
// full-width small letters (0x82), katakana and small Greek (0x83), small Cyrillic (0x84).
constexpr unsigned kFirstPairFoldLead = 0x82;
constexpr unsigned kPairFoldLeads = 3;

// pairFoldOf for every double-byte character of those leads, built once at compile time (sjis.cpp),
// indexed by (lead - kFirstPairFoldLead) * 256 + trail.
extern const std::array<SjisChar, kPairFoldLeads * 256> kPairFolds;

// Returns pairFoldOf(lead * 256 + trail) from the table: 0 when the character does not fold one to one.
inline SjisChar pairFoldAt(unsigned char lead, unsigned char trail) {
    unsigned row = static_cast<unsigned>(lead) - kFirstPairFoldLead;
    return row < kPairFoldLeads ? kPairFolds[row * 256 + trail] : SjisChar{0};
}

// Writes the fold of the length bytes at text (length even, every pair a lead and a trail byte that
// kept holds or that folds one to one) to dst, terminated, the first from bytes copied as they
// stand, and returns true; returns false, dst undefined, when a pair is neither. kept holds only
// codes that folding keeps. What it writes is what foldForCompareInto writes for such a text.
bool foldPairsInto(char* dst, const char* text, std::size_t from, std::size_t length, const CodeSet& kept);

// ---- Inline definitions of the readers, the classifier and the conversions, which every check
// calls per character and from which constant tables are built ----

inline SjisChar charAt(const char* p) {
    unsigned char b = static_cast<unsigned char>(p[0]);
    if (isLeadByte(b)) {
        unsigned char t = static_cast<unsigned char>(p[1]);
        if (isTrailByte(t)) return static_cast<SjisChar>(b << 8 | t);
    }
    return b;
}

inline SjisChar readChar(const char*& cursor) {
    unsigned char b = static_cast<unsigned char>(cursor[0]);
    if (b == 0) return 0;
    if (isLeadByte(b)) {
        unsigned char t = static_cast<unsigned char>(cursor[1]);
        if (isTrailByte(t)) {
            cursor += 2;
            return static_cast<SjisChar>(b << 8 | t);
        }
    }
    cursor += 1;
    return b;
}

constexpr CharClass classOfPairCode(SjisChar code) {
    using namespace sjis_tables;
    CharClass uniform = kLeadClass[code >> 8];
    if (uniform != kMixedLead) return uniform;
    return kMixedClass[kMixedIndex[code >> 8]][code & 0xFF];
}

constexpr CharClass classOfCode(SjisChar code) {
    if (code < 0x100) return sjis_tables::kSingleByteClass[code];
    return classOfPairCode(code);
}

inline CharClass classifyChar(const char*& cursor, SjisChar* code) {
    SjisChar c = readChar(cursor);
    if (code != nullptr) *code = c;
    return classOfCode(c);
}

inline CharClass classifyChar(const char*& cursor) { return classOfCode(readChar(cursor)); }

inline CharClass charClassAt(const char* p) { return classOfCode(charAt(p)); }

constexpr SjisChar widenChar(SjisChar code) {
    if (code >= 0x20 && code <= 0x7E) return sjis_tables::kAsciiWide[code - 0x20];
    if (code >= 0xA1 && code <= 0xDF) return sjis_tables::kHalfKanaWide[code - 0xA1];
    return code;
}

constexpr SjisChar toHiragana(SjisChar code) {
    if (code >= 0x8340 && code <= 0x837E) return static_cast<SjisChar>(code - 0xA1);
    if (code >= 0x8380 && code <= 0x8393) return static_cast<SjisChar>(code - 0xA2);
    return code;
}

constexpr SjisChar kanaWidthChar(SjisChar code) { return toHiragana(code == '"' ? code : widenChar(code)); }

constexpr bool isSoundMark(SjisChar code) {
    return code == sjis_tables::kVoicedMark || code == sjis_tables::kSemiVoicedMark;
}

constexpr SjisChar joinSoundMark(SjisChar previous, SjisChar code) {
    if (!isSoundMark(code)) return code;
    for (const sjis_tables::JoinRow& row : sjis_tables::kJoinRows) {
        if (previous < row.first) continue;
        unsigned offset = previous - row.first;
        if (offset % row.step != 0 || offset / row.step >= row.count) continue;
        if (code == sjis_tables::kVoicedMark) return row.voiced != 0 ? row.voiced : static_cast<SjisChar>(previous + 1);
        return row.semiVoiced ? static_cast<SjisChar>(previous + 2) : code;
    }
    return code;
}

constexpr SjisChar foldCase(SjisChar code) {
    for (const sjis_tables::FoldRange& r : sjis_tables::kFoldRanges)
        if (code >= r.first && code <= r.last) return static_cast<SjisChar>(code - r.delta);
    return code;
}

constexpr bool foldKeepsCode(SjisChar code) {
    unsigned char lead = static_cast<unsigned char>(code >> 8), trail = static_cast<unsigned char>(code & 0xFF);
    // The same steps, in the same order, as foldForCompareInto takes for one character.
    return isLeadByte(lead) && isTrailByte(trail) && !isSoundMark(code) &&
           foldCase(toHiragana(widenChar(code))) == code;
}

constexpr SjisChar pairFoldOf(SjisChar code) {
    unsigned char lead = static_cast<unsigned char>(code >> 8), trail = static_cast<unsigned char>(code & 0xFF);
    if (!isLeadByte(lead) || !isTrailByte(trail) || isSoundMark(code) || foldKeepsCode(code)) return 0;
    // The steps of foldForCompareInto for one double-byte character: widening leaves it, and a
    // character that is no sound mark joins nothing.
    SjisChar kana = toHiragana(code);
    SjisChar folded = foldCase(kana);
    if (isSoundMark(kana) || folded < 0x100) return 0;
    return folded;
}

}  // namespace kanvet
