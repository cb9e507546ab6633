// The reading/notation matcher: literal prefix, literal suffix, then the middle with kanji runs as wildcards.
#pragma once

#include <optional>

#include "text/lists.h"
#include "match/char_walk.h"
#include "support/flags.h"
#include "support/sjis.h"

namespace kanvet {

// Returns true when the notation can be read as the reading. Reads the flags -K, -G, -N, -P
// and the lists at the point of use. Neither text is changed.
bool matchReading(const char* reading, const char* notation);

// Returns the class under which the matcher sees the character c of a text walked as Walk walks
// it ([特殊平仮名] is Hiragana; a full-width digit is Kanji under -N).
template <typename Walk>
[[gnu::always_inline]] inline CharClass matchClassOf(charwalk::CharRef c) {
    SjisChar code = Walk::code(c);
    CharClass k = Walk::classOf(code);
    // A hiragana needs no look into the list.
    if (k == Hiragana || isSpecialHiragana(code)) return Hiragana;
    if (k == WideDigit && optionFlag(FlagArabicAsKanji) != 0) return Kanji;
    return k;
}

// Returns true when a notation character of matcher class k belongs to a wildcard run (it stands
// for reading characters of any kind); false when it must be found in the reading as it is: a
// hiragana always, and under -K a full-width letter, digit, katakana or symbol.
inline bool isWildcardClass(CharClass k) {
    switch (k) {
    case Hiragana:
        return false;
    case WideLetter:
    case WideDigit:
    case Katakana:
    case WideSymbol:
        return optionFlag(FlagStrictSymbols) == 0;
    default:
        return true;
    }
}

// ---- The stages, over read-only stretches of the two texts ----
//
// A stretch [begin, end) lies inside a NUL-terminated text, starts and ends on character
// boundaries and holds no NUL. Its characters are walked as the text walks pair them (a lead
// byte takes the byte after it), except that a lead byte that is the last byte of the
// stretch is a one-byte character of its own. Two characters are equal when their bytes are.
// The backward walk sees exactly the characters of the forward walk, in reverse order.

// A read-only stretch [begin, end) of a text.
struct TextRange {
    const char* begin;
    const char* end;
};

enum class WalkDirection { Forward, Backward };

// Returns true when the notation stretch can be read as the reading stretch.
bool matchReadingRange(TextRange reading, TextRange notation);
// Returns what matchReadingRange returns, for stretches made only of double-byte characters
// (a lead byte followed by a trail byte), which it walks two bytes at a time: without -P and -G
// by comparing the texts' common pairs at each end a word at a time.
bool matchDoubleByteRange(TextRange reading, TextRange notation);
// Returns what matchDoubleByteRange returns, walking the stages character by character.
bool matchDoubleByteRangeSlowly(TextRange reading, TextRange notation);
// Returns false only when a kana run fails to match whole. Walks both stretches from their
// begin (Forward) or from their end (Backward) and moves that edge past what matched.
bool matchLiteral(TextRange& reading, TextRange& notation, WalkDirection direction);
// Returns the answer for the middle parts: passed characters stand for at least one reading
// character; the first literal character is searched once and the rest matched from there.
bool matchMiddle(TextRange reading, TextRange notation);
// Returns the number of characters of matcher class Hiragana that follow one another from the
// stretch's begin (Forward) or that end at the stretch's end (Backward).
long kanaRunLength(TextRange text, WalkDirection direction);
// Returns the first character position of the reading stretch at which the kana run starting
// at run.begin (and ending no later than run.end) occurs whole, or nullptr.
const char* findKanaRun(TextRange reading, TextRange run);
// Returns matchClassOf<charwalk::PairWalk> of the double-byte code as the pair walk of
// matchDoubleByteRange reads it: for a code whose first byte is a lead byte, from a table made for
// the present [特殊平仮名] list and -N.
CharClass pairMatchClass(SjisChar code);
// Returns true when matchDoubleByteRange, for a reading made only of pairs of
// pair_scan::KanaPairs and a notation made only of pairs of pair_scan::KanjiPairs, answers
// whether both are empty or neither is: no pair of the notation is one of the reading's, none is
// to be found in the reading as it is (none is listed in [特殊平仮名], -K finds none as it is),
// and neither -P nor -G is on.
bool kanjiNotationsPassWhole();
// Forgets the table of pairMatchClass.
void resetMatcherState();

}  // namespace kanvet
