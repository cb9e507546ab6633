// How the search bound reads the characters of a variant: as the matcher sees them, under the
// kana/width conversion with the sound marks that join the character before them, and the rows of
// every kind the tables keep where a tail may begin with such a mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "match/bound_state.h"
#include "match/matcher.h"
#include "support/flags.h"
#include "support/sjis.h"
#include "text/lists.h"

namespace kanvet::variant_bound {

// Returns the byte length of the character at p when it is whole (a single byte other than a lead
// byte, or a lead byte and a trail byte), else 0.
inline std::size_t wholeCharLength(const char* p) {
    const auto b = static_cast<unsigned char>(p[0]);
    if (!isLeadByte(b)) return 1;
    return isTrailByte(static_cast<unsigned char>(p[1])) ? 2 : 0;
}

// Notes in joins which marks of text (whole characters) join the character before them there, as
// the conversion joins them.
void noteMarkJoins(MarkJoins& joins, WorkBuffer& work, std::string_view text);

// Returns true when p lies in the text of joins, and stores in *joined whether a mark there joins.
inline bool markJoinsAt(const MarkJoins& joins, const char* p, bool* joined) {
    const auto at = reinterpret_cast<std::uintptr_t>(p), base = reinterpret_cast<std::uintptr_t>(joins.base);
    if (at < base || at - base >= joins.length) return false;
    *joined = joins.joins[at - base] != 0;
    return true;
}

// Returns the character the matcher sees at p of a variant, the notation or a replacement (a
// terminated text).
inline SjisChar seenChar(const char* p) {
    const SjisChar c = charAt(p);
    if (!bound.marks.convertsVariants) return c;
    const SjisChar seen = kanaWidthChar(c);
    if (!bound.marks.marksTakePart) return seen;
    const char* next = p + wholeCharLength(p);
    if (*next == '\0') return seen;
    const SjisChar mark = kanaWidthChar(charAt(next));
    if (!isSoundMark(mark)) return seen;
    const SjisChar joined = joinSoundMark(seen, mark);
    return joined != mark ? joined : seen;
}

// Returns true when the matcher does not see the character at p at all: a sound mark joined to the
// character before it.
inline bool vanishes(const char* p) {
    if (!bound.marks.marksTakePart || !isSoundMark(kanaWidthChar(charAt(p)))) return false;
    bool joined = false;
    if (markJoinsAt(bound.marks.pieceJoins, p, &joined) || markJoinsAt(bound.marks.textJoins, p, &joined) ||
        markJoinsAt(bound.marks.notationJoins, p, &joined))
        return joined;
    return false;
}

// Where a tail may begin with a sound mark that joins the character an earlier piece ends in (a
// key occurrence begins at a mark of the notation, a replacement begins with one, or an empty
// replacement ends right before one or where such a tail begins), the tables keep six rows for the
// position, one per kind of text before it. Kinds 0 to 3: the character before is read as itself
// and takes the marks of the kind's bits (1: ゛, 2: ゜); tails that begin with such a mark would
// join it, so they are left out. Kinds 4 and 5: the character before is read joined with ゛ or ゜;
// only tails that begin with that mark are in, and the mark is not seen.
//
// Example: under -z, the reading がい, the notation か゛ and the table い<-゛ (the variants か゛, seen
// as が, and かい). A key begins at the mark at byte 2, so position 2 has rows of every kind: its
// own row 2 (kind 0) and rows 5 to 9 past the notation's rows 0 to 4 (kinds 1 to 5):
//   kind 0, row 2: the tails ゛ (seen alone) and い;
//   kinds 1 and 3, rows 5 and 7 (the character before takes ゛): the tail い only, which the walk
//     from the end matches as the reading's last kana;
//   kind 2, row 6 (it takes ゜ only): ゛ and い, as row 2;
//   kind 4, row 8 (it is seen joined with ゛): the tail ゛ only, not seen: row 8 is the end's row;
//   kind 5, row 9 (joined with ゜): no tail begins with ゜, so row 9 keeps nothing.
// The question about the node か (origin 2) is asked in two parts: か as itself, which takes ゛,
// in row 5, and が in row 8. か stands nowhere in the reading; が may pass, so the node is tried.
constexpr int kRowKinds = 6;
constexpr int kJoinsVoiced = 4;  // then kJoinsVoiced + 1: joins ゜

// Returns true when the tables keep rows of every kind for byte position i.
inline bool hasKinds(std::size_t i) { return bound.marks.kindRows != nullptr && bound.marks.kindRows[i] != 0; }

// Returns the row of kind at byte position i.
inline std::size_t rowOf(std::size_t i, int kind) {
    return kind == 0 ? i : bound.marks.kindRows[i] + static_cast<std::size_t>(kind - 1);
}

// Returns the mark bit of a converted character: 1 for ゛, 2 for ゜, else 0.
inline unsigned markBit(SjisChar seen) {
    if (!isSoundMark(seen)) return 0;
    return seen == sjis_tables::kVoicedMark ? 1u : 2u;
}

// Returns the mark of a mark bit (1 or 2): ゛ or ゜.
inline SjisChar markOfBit(unsigned bit) { return bit == 1 ? sjis_tables::kVoicedMark : sjis_tables::kSemiVoicedMark; }

// Returns the mark bits of the marks that join a converted character standing before them (none
// for a mark, which takes no mark).
unsigned marksTaken(SjisChar seen);

// Returns the start of the last character of the bytes [p, end) (whole characters, not empty).
const char* lastCharOf(const char* p, const char* end);

// Returns the class under which the matcher sees the character at p of a terminated text, whose
// code as the matcher sees it is seen (seenChar(p), read only under the conversion): a step that
// needs both reads the character once.
inline CharClass matchClassSeen(const char* p, SjisChar seen) {
    if (bound.marks.convertsVariants) {
        char text[3] = {};
        const char* end = writeChar(text, seen);
        return matchClassOf<charwalk::MixedWalk>({text, static_cast<int>(end - text)});
    }
    int len = isLeadByte(static_cast<unsigned char>(p[0])) && p[1] != '\0' ? 2 : 1;
    return matchClassOf<charwalk::MixedWalk>({p, len});
}

// Returns the class under which the matcher sees the character at p of a terminated text.
inline CharClass matchClass(const char* p) {
    return matchClassSeen(p, bound.marks.convertsVariants ? seenChar(p) : 0);
}

// Returns true when the matcher takes the character at p for a [読み飛ばし] character.
inline bool isSkipSeen(const char* p) { return codeInBitset(skipCharBits, seenChar(p)); }

// Returns true when every character of text is whole: every walk of it then sees the same characters.
bool wholeText(const char* text);

// Returns true when the matcher takes the character at p literally (it must be found in the
// reading), false when it belongs to a wildcard run.
inline bool isLiteral(const char* p) { return !isWildcardClass(matchClass(p)); }

// Returns true when the matcher may pass a character over without using the reading, seen being
// its code as the matcher sees it (seenChar).
inline bool isOptionalSeen(SjisChar seen) {
    if (optionFlag(FlagSkipChars) != 0 && codeInBitset(skipCharBits, seen)) return true;
    return optionFlag(FlagJoinSpecialKanji) != 0 && codeInBitset(specialKanjiBits, seen);
}

// Returns true when the matcher may pass the character at p over without using the reading.
inline bool isOptional(const char* p) { return isOptionalSeen(seenChar(p)); }

// Step 1: decides whether the bound can read the variants as the matcher gets them (it applies when
// the pair check maps nothing, and converts nothing or each character on its own, which the bound
// then follows) and notes how sound marks take part.
bool followVariants(const char* reading, const char* notation);

}  // namespace kanvet::variant_bound
