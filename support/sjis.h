// Shift-JIS vocabulary: character codes, byte classes, character walks, the classifier and the kana/width conversions.
#pragma once

#include <cstdint>

#include "support/sjis_bytes.h"

namespace kanvet {

// One character: lead byte * 256 + trail byte, or the single byte itself. The terminator reads as 0.
using SjisChar = std::uint16_t;

// The class of one character (strict pairing). 0..4 are the single-byte classes.
enum CharClass : int {
    AsciiLetter = 0,
    AsciiDigit = 1,
    HalfKana = 2,
    AsciiSymbol = 3,
    OtherByte = 4,
    WideLetter = 5,
    WideDigit = 6,
    Kanji = 7,
    Hiragana = 8,
    Katakana = 9,
    WideSymbol = 10,
};

// Returns true for 0x81-0x9F and 0xE0-0xFC.
inline bool isLeadByte(unsigned char b) { return (sjis_bytes::kByteClass[b] & sjis_bytes::kLeadBit) != 0; }
// Returns true for 0x40-0x7E and 0x80-0xFC.
inline bool isTrailByte(unsigned char b) { return (sjis_bytes::kByteClass[b] & sjis_bytes::kTrailBit) != 0; }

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
// Returns the position after one character of a large-heap text.
const char* advanceFarChar(const char* p);
char* advanceFarChar(char* p);
// Returns the class of the character at the cursor, stores its code and moves the cursor past it
// (at the terminator: OtherByte, code 0, the cursor stays).
inline CharClass classifyChar(const char*& cursor, SjisChar* code);
// Returns the class of the character at the cursor and moves the cursor past it.
inline CharClass classifyChar(const char*& cursor);
// Returns the class of the character at p without moving.
inline CharClass charClassAt(const char* p);
// Returns the class of a code as the classifier sees it (a code below 0x100 is a single byte).
inline CharClass classOfCode(SjisChar code);

// ---- Conversions ----

// Returns the full-width form of printable ASCII; every other code unchanged.
SjisChar asciiToWide(SjisChar code);
// Returns the full-width form of printable ASCII and half-width kana (kana become hiragana).
SjisChar widenChar(SjisChar code);
// Returns the hiragana of a katakana ァ..ン; every other code unchanged.
SjisChar toHiragana(SjisChar code);
// Returns the voiced/semi-voiced kana when code is ゛/゜ and previous can take it; else code.
SjisChar joinSoundMark(SjisChar previous, SjisChar code);
// Returns the capital of a small ASCII, full-width, Greek or Cyrillic letter; else code.
SjisChar foldCase(SjisChar code);
// Writes the source to dst, converted (widened, hiragana, sound marks joined; the double
// quote kept) when convert is true, else copied. dst holds 2 * strlen(src) + 1 bytes.
void normaliseKanaWidth(char* dst, const char* src, bool convert);
// Returns a new ordinary-heap text: the folded form used for case/width/kana-insensitive comparison.
char* foldForCompare(const char* text);
// Writes the folded form of text to dst, which holds 2 * strlen(text) + 1 bytes; returns the
// position of the terminator written.
char* foldForCompareInto(char* dst, const char* text);

// ---- Inline definitions of the readers and the classifier, which every check calls per character ----

}  // namespace kanvet

#include "support/sjis_tables.h"

namespace kanvet {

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

inline CharClass classOfCode(SjisChar code) {
    using namespace sjis_tables;
    if (code < 0x100) return kSingleByteClass[code];
    CharClass uniform = kLeadClass[code >> 8];
    if (uniform != kMixedLead) return uniform;
    return kMixedClass[kMixedIndex[code >> 8]][code & 0xFF];
}

inline CharClass classifyChar(const char*& cursor, SjisChar* code) {
    SjisChar c = readChar(cursor);
    if (code != nullptr) *code = c;
    return classOfCode(c);
}

inline CharClass classifyChar(const char*& cursor) { return classOfCode(readChar(cursor)); }

inline CharClass charClassAt(const char* p) { return classOfCode(charAt(p)); }

}  // namespace kanvet
