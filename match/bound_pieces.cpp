// The pieces of a variant that the search bound's tables step over.
#include "match/bound_pieces.h"

namespace kanvet::variant_bound {

// Readies replacement pieces and a question's text for the table walks, noting which sound marks
// join the character before them, which vanishes later looks up by address.
Piece replacementPiece(const char* notation, std::size_t i, const SubstitutionEntry& entry) {
    const char* r = entryReplacement(entry);
    const std::size_t next = i + entry.keyLength;
    const std::size_t mark = bound.marks.marksTakePart ? bound.marks.markAfterTouched[next] : 0;
    if (mark == 0 && (!bound.marks.marksInReplacements || kanaWidthConvertsEachAlone(r)))
        return Piece{r, r + entry.replacementLength, next};
    const std::size_t length = entry.replacementLength + mark;
    char* text = reserveWork(bound.work.pieceTextWork, length + 1);
    std::memcpy(text, r, entry.replacementLength);
    std::memcpy(text + entry.replacementLength, notation + next, mark);
    // seenChar looks one character ahead for a mark and stops at this terminator.
    text[length] = '\0';
    noteMarkJoins(bound.marks.pieceJoins, bound.work.pieceJoinWork, {text, length});
    // With a two-byte key at 4 and a two-byte mark at 6, the tail's row is 8.
    return Piece{text, text + length, next + mark};
}

void noteVariantText(const char* text, std::size_t* scan, std::size_t* origin) {
    if (!bound.marks.marksTakePart) return;
    const std::size_t mark = bound.marks.markAfterTouched[*origin];
    *scan += mark;
    *origin += mark;
    // scan has to move first: markJoinsAt finds nothing beyond the noted length, so a mark just
    // taken in must lie within it.
    noteMarkJoins(bound.marks.textJoins, bound.work.textJoinWork, {text, *scan});
}

}  // namespace kanvet::variant_bound
