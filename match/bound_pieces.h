// The pieces of a variant that the search bound's tables step over from a row: the notation's own
// character or a key's replacement, read from the row's kind of text before it, and the questions
// split by that kind.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "match/bound_marks.h"
#include "match/bound_state.h"
#include "match/substitution.h"
#include "support/sjis.h"
#include "support/work_buffer.h"

namespace kanvet::variant_bound {

// A piece of a variant that the tables step over from a row: its bytes, and the row of the tail
// after it (kind 0: the byte position in the notation where that tail begins). A mark after a
// touched character is taken into the piece before it, which tells whether it joins; no table row
// starts at such a mark.
struct Piece {
    const char* begin;
    const char* end;
    std::size_t next;
};

// Returns the piece of the notation's own character at byte i.
inline Piece unchangedPiece(const char* notation, std::size_t i) {
    std::size_t next = i + wholeCharLength(notation + i);
    if (bound.marks.marksTakePart) next += bound.marks.markAfterTouched[next];
    return Piece{notation + i, notation + next, next};
}

// Returns the piece of the replacement of entry, whose key occurs at byte i of the notation; one
// that holds a mark is copied, so that its marks are noted. It is valid until the next call.
Piece replacementPiece(const char* notation, std::size_t i, const SubstitutionEntry& entry);

// Calls visit with the pieces that the bytes [a, a + aLength) and then [b, b + bLength) make from
// a row of kind, the tail after them beginning at byte position next: none when the kind leaves
// them out, the bytes read as they are, and where next has rows of every kind, the bytes with
// their last character joined to each mark it takes (the mark then begins the tail). An empty
// piece leaves the character before as it was. firstJoins: the bytes begin with a mark of the
// notation that joins the character before it there. The pieces are copies, valid during the call.
template <typename Visit>
void visitKindPieces(int kind, const char* a, std::size_t aLength, const char* b, std::size_t bLength, std::size_t next,
                     bool firstJoins, Visit&& visit) {
    const std::size_t length = aLength + bLength;
    if (length == 0) {
        if (hasKinds(next))
            visit(Piece{a, a, rowOf(next, kind)});
        else if (kind < kJoinsVoiced)
            visit(Piece{a, a, next});
        return;
    }
    char* text = reserveWork(bound.work.pieceTextWork, length + 3);
    std::memcpy(text, a, aLength);
    std::memcpy(text + aLength, b, bLength);
    text[length] = '\0';
    const unsigned first = markBit(kanaWidthChar(charAt(text)));
    const bool out = kind >= kJoinsVoiced ? first != static_cast<unsigned>(kind - kJoinsVoiced + 1)
                                          : (first & static_cast<unsigned>(kind)) != 0;
    if (out) return;
    const bool kinds = hasKinds(next);
    const unsigned taken = kinds ? marksTaken(kanaWidthChar(charAt(lastCharOf(text, text + length)))) : 0;
    auto emit = [&](std::size_t total, std::size_t row) {
        text[total] = '\0';
        noteMarkJoins(bound.marks.pieceJoins, bound.work.pieceJoinWork, {text, total});
        if (firstJoins || kind >= kJoinsVoiced) bound.marks.pieceJoins.joins[0] = 1;
        visit(Piece{text, text + total, row});
    };
    emit(length, kinds ? rowOf(next, static_cast<int>(taken)) : next);
    for (unsigned bit = 1; bit <= 2; ++bit) {
        if ((taken & bit) == 0) continue;
        writeChar(text + length, markOfBit(bit));
        emit(length + 2, rowOf(next, kJoinsVoiced + static_cast<int>(bit) - 1));
    }
}

// Calls visit with every piece from the row of kind at byte i of the notation: the
// notation's own character, then each replacement of a key that occurs there.
template <typename Visit>
void visitPieces(std::string_view notation, std::size_t i, int kind, Visit&& visit) {
    const std::size_t n = notation.size();
    const std::size_t own = i + wholeCharLength(notation.data() + i);
    const std::size_t ownMark = bound.marks.marksTakePart ? bound.marks.markAfterTouched[own] : 0;
    bool joined = false;
    if (!hasKinds(i) && !hasKinds(own + ownMark))
        visit(unchangedPiece(notation.data(), i));
    else
        visitKindPieces(kind, notation.data() + i, own + ownMark - i, notation.data() + own, 0, own + ownMark,
                        !hasKinds(i) && markJoinsAt(bound.marks.notationJoins, notation.data() + i, &joined) && joined,
                        visit);
    for (const SubstitutionEntry* e = substitutionChain(firstCharCode(notation.data() + i)); e != nullptr;
         e = e->next) {
        if (!keyOccursAt(*e, notation.data() + i, n - i)) continue;
        const std::size_t next = i + e->keyLength;
        const std::size_t mark = bound.marks.marksTakePart ? bound.marks.markAfterTouched[next] : 0;
        if (!hasKinds(i) && !hasKinds(next + mark))
            visit(replacementPiece(notation.data(), i, *e));
        else
            visitKindPieces(kind, entryReplacement(*e), e->replacementLength, notation.data() + next, mark, next + mark,
                            false, visit);
    }
}

// Notes which marks of the variant text a question is asked about join, and moves scan and origin
// past a mark after a touched character at origin (the variants below are the same from either).
void noteVariantText(const char* text, std::size_t* scan, std::size_t* origin);

// Calls answer(text, scan, row) for the parts a question about the variant text (scan, origin)
// falls into, whose answers together are the question's. Where origin has rows of every kind,
// the text before scan is copied and read with its last character as itself (the row of the marks
// it takes) and joined to each mark it takes (the row that awaits that mark).
template <typename Answer>
void visitQuestion(const char* text, std::size_t scan, std::size_t origin, Answer&& answer) {
    if (!hasKinds(origin)) {
        noteVariantText(text, &scan, &origin);
        answer(text, scan, origin);
        return;
    }
    char* copy = reserveWork(bound.work.questionTextWork, scan + 3);
    std::memcpy(copy, text, scan);
    copy[scan] = '\0';
    const unsigned taken = scan == 0 ? 0 : marksTaken(kanaWidthChar(charAt(lastCharOf(copy, copy + scan))));
    noteMarkJoins(bound.marks.textJoins, bound.work.textJoinWork, {copy, scan});
    answer(static_cast<const char*>(copy), scan, rowOf(origin, static_cast<int>(taken)));
    for (unsigned bit = 1; bit <= 2; ++bit) {
        if ((taken & bit) == 0) continue;
        writeChar(copy + scan, markOfBit(bit));
        copy[scan + 2] = '\0';
        noteMarkJoins(bound.marks.textJoins, bound.work.textJoinWork, {copy, scan + 2});
        answer(static_cast<const char*>(copy), scan + 2, rowOf(origin, kJoinsVoiced + static_cast<int>(bit) - 1));
    }
}

}  // namespace kanvet::variant_bound
