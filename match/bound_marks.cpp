// How the search bound reads the characters of a variant, and where the tables keep rows of every kind.
#include "match/bound_marks.h"

#include <cstring>

#include "match/pair_check.h"
#include "match/substitution.h"

namespace kanvet::variant_bound {

void noteMarkJoins(MarkJoins& joins, WorkBuffer& work, std::string_view text) {
    const std::size_t length = text.size();
    joins.base = text.data();
    joins.length = length;
    joins.joins = reinterpret_cast<std::uint8_t*>(reserveWork(work, length + 1));
    std::memset(joins.joins, 0, length + 1);
    // A joined kana and a mark take no mark: only the character before tells.
    SjisChar before = 0;
    for (std::size_t i = 0; i < length;) {
        const SjisChar seen = kanaWidthChar(charAt(text.data() + i));
        if (isSoundMark(seen) && joinSoundMark(before, seen) != seen) joins.joins[i] = 1;
        before = seen;
        i += wholeCharLength(text.data() + i);
    }
}

unsigned marksTaken(SjisChar seen) {
    unsigned bits = 0;
    if (joinSoundMark(seen, sjis_tables::kVoicedMark) != sjis_tables::kVoicedMark) bits |= 1;
    if (joinSoundMark(seen, sjis_tables::kSemiVoicedMark) != sjis_tables::kSemiVoicedMark) bits |= 2;
    return bits;
}

const char* lastCharOf(const char* p, const char* end) {
    const char* last = p;
    for (; p < end; p += wholeCharLength(p)) last = p;
    return last;
}

bool wholeText(const char* text) {
    for (const char* p = text; *p != '\0';) {
        std::size_t n = wholeCharLength(p);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

namespace {

// Per byte of the notation (n bytes, and its end), while conversionFollowable makes its tables:
// covered, 1 where a key occurrence covers the byte, 2 where one begins; touched, the length of a
// mark right after a touched character; opens, 1 where a tail may begin with a mark that joins the
// character an earlier piece ends in.
struct MarkPlaces {
    const char* notation;
    std::size_t n;
    unsigned char* covered;
    std::uint8_t* touched;
    std::uint8_t* opens;
};

// Notes the bytes key occurrences cover and begin at, the replacements that begin with a mark, and
// whether some replacement holds a mark.
void noteKeyOccurrences(const MarkPlaces& at) {
    for (std::size_t i = 0; i < at.n; ++i)
        for (const SubstitutionEntry* e = substitutionChain(firstCharCode(at.notation + i)); e != nullptr;
             e = e->next) {
            if (!keyOccursAt(*e, at.notation + i, at.n - i)) continue;
            const char* r = entryReplacement(*e);
            if (e->replacementLength != 0 && isSoundMark(kanaWidthChar(charAt(r)))) at.opens[i] = 1;
            bound.marks.marksInReplacements = bound.marks.marksInReplacements || !kanaWidthConvertsEachAlone(r);
            for (std::size_t k = i; k < i + e->keyLength; ++k)
                if (at.covered[k] == 0) at.covered[k] = 1;
            at.covered[i] = 2;
        }
}

// Notes the marks of the notation right after a touched character. A key may cover a mark and the
// character before it (the mark then goes with its replacement). One that begins at a mark leaves it
// in some variants and not in others, where the character before may take it or not.
void noteMarksAfterTouched(const MarkPlaces& at) {
    for (std::size_t i = 0, before = 0; i < at.n; before = i, i += wholeCharLength(at.notation + i)) {
        if (!isSoundMark(kanaWidthChar(charAt(at.notation + i)))) continue;
        if (at.covered[i] == 2) at.opens[i] = 1;
        if (at.opens[i] != 0 || i == 0 || at.covered[before] == 0) continue;
        at.touched[i] = static_cast<std::uint8_t>(wholeCharLength(at.notation + i));
    }
}

// A key occurrence that ends before such a mark and leaves nothing in its place puts the mark
// after whatever stands before it; so does one that ends where such a tail begins.
void noteEmptyReplacementsBeforeMarks(const MarkPlaces& at) {
    for (std::size_t i = at.n; i-- > 0;)
        for (const SubstitutionEntry* e = substitutionChain(firstCharCode(at.notation + i)); e != nullptr;
             e = e->next) {
            if (e->replacementLength != 0 || !keyOccursAt(*e, at.notation + i, at.n - i)) continue;
            const std::size_t end = i + e->keyLength;
            if (at.touched[end] != 0 || at.opens[end] != 0) {
                at.touched[end] = 0;
                at.opens[end] = 1;
                at.opens[i] = 1;
            }
        }
}

// Adds rows of every kind for the character boundaries where a tail may begin with such a mark.
void addKindRows(const MarkPlaces& at) {
    auto* rows = reinterpret_cast<std::size_t*>(reserveWork(bound.work.kindRowWork, (at.n + 1) * sizeof(std::size_t)));
    std::memset(rows, 0, (at.n + 1) * sizeof(std::size_t));
    bound.marks.kindRowsAdded = 0;
    for (std::size_t i = 0; i < at.n; i += wholeCharLength(at.notation + i)) {
        if (at.opens[i] == 0) continue;
        at.touched[i] = 0;
        rows[i] = at.n + 1 + bound.marks.kindRowsAdded;
        bound.marks.kindRowsAdded += kRowKinds - 1;
    }
    if (bound.marks.kindRowsAdded != 0) bound.marks.kindRows = rows;
}

// Returns true when the bound can follow the kana/width conversion of every variant of notation
// (its characters are whole). Sets markAfterTouched (a mark right after a touched character, which
// the piece before it takes), marksInReplacements, and kindRows where a tail may begin with a mark
// whose joining an earlier piece tells: a replacement that begins with a mark, a key occurrence
// that begins at a mark of the notation, and empty replacements before either.
bool conversionFollowable(const char* notation) {
    if (!wholeText(notation)) return false;
    const std::size_t n = std::strlen(notation);
    MarkPlaces at{notation, n, reinterpret_cast<unsigned char*>(reserveWork(bound.work.coveredWork, n + 1)),
                  reinterpret_cast<std::uint8_t*>(reserveWork(bound.work.touchedMarkWork, n + 1)),
                  reinterpret_cast<std::uint8_t*>(reserveWork(bound.work.opensWork, n + 1))};
    std::memset(at.covered, 0, n + 1);
    std::memset(at.touched, 0, n + 1);
    std::memset(at.opens, 0, n + 1);
    bound.marks.markAfterTouched = at.touched;
    noteKeyOccurrences(at);
    noteMarksAfterTouched(at);
    noteEmptyReplacementsBeforeMarks(at);
    addKindRows(at);
    return true;
}

// Forgets what the last search's bound knew of marks and kinds of rows.
void resetMarkState() {
    bound.marks.convertsVariants = false;
    bound.marks.marksTakePart = false;
    bound.marks.markAfterTouched = nullptr;
    bound.marks.marksInReplacements = false;
    bound.marks.kindRows = nullptr;
    bound.marks.kindRowsAdded = 0;
    bound.marks.textJoins = MarkJoins{};
    bound.marks.pieceJoins = MarkJoins{};
}

}  // namespace

bool followVariants(const char* reading, const char* notation) {
    const bool converted = notationConvertedForMatching();
    resetMarkState();
    if (converted && (notationMappedForMatching() || !conversionFollowable(notation))) return false;
    bound.marks.convertsVariants = converted;
    if (!wholeText(reading) || !wholeText(notation)) return false;
    bound.marks.marksTakePart = bound.marks.convertsVariants && bound.marks.marksInReplacements;
    if (bound.marks.convertsVariants)
        for (const char* p = notation; *p != '\0' && !bound.marks.marksTakePart; p += wholeCharLength(p))
            bound.marks.marksTakePart = isSoundMark(kanaWidthChar(charAt(p)));
    if (bound.marks.marksTakePart) noteMarkJoins(bound.marks.notationJoins, bound.work.notationJoinWork, notation);
    return true;
}

}  // namespace kanvet::variant_bound
