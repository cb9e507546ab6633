// The bound on the substitution search: a table of which scan positions and prefix states can still
// lead to a variant that the matcher might pass.
//
// A prefix state is how far the reading has been used (j, in characters) and whether a run of
// wildcard characters is waiting for its reading character; it is encoded as 2 * j + pending.
// Literal characters are matched at the first fitting reading character, which leaves the most
// room for the rest, so one state per prefix suffices. [読み飛ばし] characters under -P and
// [特殊漢字] marks under -G may be passed over or matched by the matcher; the bound asks nothing of
// them, so it never refuses a variant the matcher could pass.
//
// Where no [読み飛ばし] character takes part, the bound also follows the matcher's walk from the
// end of a variant (the literal suffix): where the last characters agree, a kana run ending there
// must agree whole, or the variant fails. Within what the walk from the start leaves over this is
// the matcher's own suffix walk; beyond it the variant and the reading are equal, so the walk
// cannot fail there. The walk from the end reads the tail of a variant first, so the table keeps,
// for every scan position and prefix state, the states in which that walk can arrive at the scan
// position: 0 when it has stopped, else 1 + 2k (k reading characters matched) plus 1 inside a run.
// The matcher's walk from the start (the literal prefix) comes first and is followed exactly, in
// a table of its own: a variant whose walk from the start fails a kana run fails.
#include "match/variant_bound.h"

#include <cstdint>
#include <cstring>

#include "match/matcher.h"
#include "match/pair_check.h"
#include "match/substitution.h"
#include "report/errors.h"
#include "support/flags.h"
#include "support/sjis.h"
#include "support/work_buffer.h"
#include "text/dashes.h"
#include "text/lists.h"

namespace kanvet {

namespace {

// Returns the byte length of the character at p when it is whole (a single byte other than a lead
// byte, or a lead byte and a trail byte), else 0.
std::size_t wholeCharLength(const char* p) {
    const auto b = static_cast<unsigned char>(p[0]);
    if (!isLeadByte(b)) return 1;
    return isTrailByte(static_cast<unsigned char>(p[1])) ? 2 : 0;
}

// The pair check converts every variant before matching it (kana/width conversion): the bound then
// reads each character of a variant as its conversion.
bool convertsVariants = false;
// Under the conversion, sound marks stand in the notation or in replacements. A mark joins the
// character before it in the variant when that one can take it: the matcher sees the two as one,
// the joined kana. The bound reads the character before the mark as the joined kana and passes the
// mark over; a mark that does not join is seen on its own.
bool marksTakePart = false;

// Which sound marks of a text join the character before them: per byte offset, 1 where such a mark
// begins. The texts the bound walks are the notation, the variant text a question is asked about,
// and a piece made of a replacement (and the mark after it).
struct MarkJoins {
    const char* base = nullptr;
    std::size_t length = 0;
    std::uint8_t* joins = nullptr;
};
MarkJoins notationJoins;
MarkJoins textJoins;
MarkJoins pieceJoins;
WorkBuffer notationJoinWork;
WorkBuffer textJoinWork;
WorkBuffer pieceJoinWork;

// Notes in joins which marks of the bytes [text, text + length) (whole characters) join the
// character before them there, as the conversion joins them.
void noteMarkJoins(MarkJoins& joins, WorkBuffer& work, const char* text, std::size_t length) {
    joins.base = text;
    joins.length = length;
    joins.joins = reinterpret_cast<std::uint8_t*>(reserveWork(work, length + 1));
    std::memset(joins.joins, 0, length + 1);
    // A joined kana and a mark take no mark: only the character before tells.
    SjisChar before = 0;
    for (std::size_t i = 0; i < length;) {
        const SjisChar seen = kanaWidthChar(charAt(text + i));
        if (isSoundMark(seen) && joinSoundMark(before, seen) != seen) joins.joins[i] = 1;
        before = seen;
        i += wholeCharLength(text + i);
    }
}

// Returns true when p lies in the text of joins, and stores in *joined whether a mark there joins.
bool markJoinsAt(const MarkJoins& joins, const char* p, bool* joined) {
    const auto at = reinterpret_cast<std::uintptr_t>(p), base = reinterpret_cast<std::uintptr_t>(joins.base);
    if (at < base || at - base >= joins.length) return false;
    *joined = joins.joins[at - base] != 0;
    return true;
}

// Returns the character the matcher sees at p of a variant, the notation or a replacement (a
// terminated text).
SjisChar seenChar(const char* p) {
    const SjisChar c = charAt(p);
    if (!convertsVariants) return c;
    const SjisChar seen = kanaWidthChar(c);
    if (!marksTakePart) return seen;
    const char* next = p + wholeCharLength(p);
    if (*next == '\0') return seen;
    const SjisChar mark = kanaWidthChar(charAt(next));
    if (!isSoundMark(mark)) return seen;
    const SjisChar joined = joinSoundMark(seen, mark);
    return joined != mark ? joined : seen;
}

// Returns true when the matcher does not see the character at p at all: a sound mark joined to the
// character before it.
bool vanishes(const char* p) {
    if (!marksTakePart || !isSoundMark(kanaWidthChar(charAt(p)))) return false;
    bool joined = false;
    if (markJoinsAt(pieceJoins, p, &joined) || markJoinsAt(textJoins, p, &joined) ||
        markJoinsAt(notationJoins, p, &joined))
        return joined;
    return false;
}

// Per byte position of the notation (and its end): the length of a sound mark that begins there
// right after a character some key occurrence touches, else 0. Whether such a mark joins depends on
// the variant: the last character of a replacement or the notation's own stands before it.
const std::uint8_t* markAfterTouched = nullptr;
// Some replacement of a key that occurs in the notation holds a sound mark.
bool marksInReplacements = false;

// Where a tail may begin with a sound mark that joins the character an earlier piece ends in (a
// key occurrence begins at a mark of the notation, a replacement begins with one, or an empty
// replacement ends right before one or where such a tail begins), the tables keep six rows for the
// position, one per kind of text before it. Kinds 0 to 3: the character before is read as itself
// and takes the marks of the kind's bits (1: ゛, 2: ゜); tails that begin with such a mark would
// join it, so they are left out. Kinds 4 and 5: the character before is read joined with ゛ or ゜;
// only tails that begin with that mark are in, and the mark is not seen.
constexpr int kRowKinds = 6;
constexpr int kJoinsVoiced = 4;  // then kJoinsVoiced + 1: joins ゜
// Per byte position: 0, or the row of kind 1 where the position has rows of every kind (kind k
// is row kindRows[i] + k - 1; kind 0 is row i).
const std::size_t* kindRows = nullptr;

// Returns true when the tables keep rows of every kind for byte position i.
bool hasKinds(std::size_t i) { return kindRows != nullptr && kindRows[i] != 0; }

// Returns the row of kind at byte position i.
std::size_t rowOf(std::size_t i, int kind) { return kind == 0 ? i : kindRows[i] + static_cast<std::size_t>(kind - 1); }

// Returns the mark bit of a converted character: 1 for ゛, 2 for ゜, else 0.
unsigned markBit(SjisChar seen) {
    if (!isSoundMark(seen)) return 0;
    return seen == sjis_tables::kVoicedMark ? 1u : 2u;
}

// Returns the mark of a mark bit (1 or 2): ゛ or ゜.
SjisChar markOfBit(unsigned bit) { return bit == 1 ? sjis_tables::kVoicedMark : sjis_tables::kSemiVoicedMark; }

// Returns the mark bits of the marks that join a converted character standing before them (none
// for a mark, which takes no mark).
unsigned marksTaken(SjisChar seen) {
    unsigned bits = 0;
    if (joinSoundMark(seen, sjis_tables::kVoicedMark) != sjis_tables::kVoicedMark) bits |= 1;
    if (joinSoundMark(seen, sjis_tables::kSemiVoicedMark) != sjis_tables::kSemiVoicedMark) bits |= 2;
    return bits;
}

// Returns the start of the last character of the bytes [p, end) (whole characters, not empty).
const char* lastCharOf(const char* p, const char* end) {
    const char* last = p;
    for (; p < end; p += wholeCharLength(p)) last = p;
    return last;
}

// A piece of a variant that the tables step over from a row: its bytes, and the row of the tail
// after it (kind 0: the byte position in the notation where that tail begins). A mark after a
// touched character is taken into the piece before it, which tells whether it joins; no table row
// starts at such a mark.
struct Piece {
    const char* begin;
    const char* end;
    std::size_t next;
};
WorkBuffer pieceTextWork;

// Returns the piece of the notation's own character at byte i.
Piece unchangedPiece(const char* notation, std::size_t i) {
    std::size_t next = i + wholeCharLength(notation + i);
    if (marksTakePart) next += markAfterTouched[next];
    return Piece{notation + i, notation + next, next};
}

// Returns the piece of the replacement of entry, whose key occurs at byte i of the notation; one
// that holds a mark is copied, so that its marks are noted. It is valid until the next call.
Piece replacementPiece(const char* notation, std::size_t i, const SubstitutionEntry& entry) {
    const char* r = entryReplacement(entry);
    const std::size_t next = i + entry.keyLength;
    const std::size_t mark = marksTakePart ? markAfterTouched[next] : 0;
    if (mark == 0 && (!marksInReplacements || kanaWidthConvertsEachAlone(r)))
        return Piece{r, r + entry.replacementLength, next};
    const std::size_t length = entry.replacementLength + mark;
    char* text = reserveWork(pieceTextWork, length + 1);
    std::memcpy(text, r, entry.replacementLength);
    std::memcpy(text + entry.replacementLength, notation + next, mark);
    text[length] = '\0';
    noteMarkJoins(pieceJoins, pieceJoinWork, text, length);
    return Piece{text, text + length, next + mark};
}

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
    char* text = reserveWork(pieceTextWork, length + 3);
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
        noteMarkJoins(pieceJoins, pieceJoinWork, text, total);
        if (firstJoins || kind >= kJoinsVoiced) pieceJoins.joins[0] = 1;
        visit(Piece{text, text + total, row});
    };
    emit(length, kinds ? rowOf(next, static_cast<int>(taken)) : next);
    for (unsigned bit = 1; bit <= 2; ++bit) {
        if ((taken & bit) == 0) continue;
        writeChar(text + length, markOfBit(bit));
        emit(length + 2, rowOf(next, kJoinsVoiced + static_cast<int>(bit) - 1));
    }
}

// Calls visit with every piece from the row of kind at byte i of the notation (n bytes): the
// notation's own character, then each replacement of a key that occurs there.
template <typename Visit>
void visitPieces(const char* notation, std::size_t n, std::size_t i, int kind, Visit&& visit) {
    const std::size_t own = i + wholeCharLength(notation + i);
    const std::size_t ownMark = marksTakePart ? markAfterTouched[own] : 0;
    bool joined = false;
    if (!hasKinds(i) && !hasKinds(own + ownMark))
        visit(unchangedPiece(notation, i));
    else
        visitKindPieces(kind, notation + i, own + ownMark - i, notation + own, 0, own + ownMark,
                        !hasKinds(i) && markJoinsAt(notationJoins, notation + i, &joined) && joined, visit);
    for (const SubstitutionEntry* e = substitutionChain(firstCharCode(notation + i)); e != nullptr; e = e->next) {
        if (!keyOccursAt(*e, notation + i, n - i)) continue;
        const std::size_t next = i + e->keyLength;
        const std::size_t mark = marksTakePart ? markAfterTouched[next] : 0;
        if (!hasKinds(i) && !hasKinds(next + mark))
            visit(replacementPiece(notation, i, *e));
        else
            visitKindPieces(kind, entryReplacement(*e), e->replacementLength, notation + next, mark, next + mark, false,
                            visit);
    }
}

// Notes which marks of the variant text a question is asked about join, and moves scan and origin
// past a mark after a touched character at origin (the variants below are the same from either).
void noteVariantText(const char* text, std::size_t* scan, std::size_t* origin) {
    if (!marksTakePart) return;
    const std::size_t mark = markAfterTouched[*origin];
    *scan += mark;
    *origin += mark;
    noteMarkJoins(textJoins, textJoinWork, text, *scan);
}

WorkBuffer questionTextWork;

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
    char* copy = reserveWork(questionTextWork, scan + 3);
    std::memcpy(copy, text, scan);
    copy[scan] = '\0';
    const unsigned taken = scan == 0 ? 0 : marksTaken(kanaWidthChar(charAt(lastCharOf(copy, copy + scan))));
    noteMarkJoins(textJoins, textJoinWork, copy, scan);
    answer(static_cast<const char*>(copy), scan, rowOf(origin, static_cast<int>(taken)));
    for (unsigned bit = 1; bit <= 2; ++bit) {
        if ((taken & bit) == 0) continue;
        writeChar(copy + scan, markOfBit(bit));
        copy[scan + 2] = '\0';
        noteMarkJoins(textJoins, textJoinWork, copy, scan + 2);
        answer(static_cast<const char*>(copy), scan + 2, rowOf(origin, kJoinsVoiced + static_cast<int>(bit) - 1));
    }
}

// Returns the class under which the matcher sees the character at p of a terminated text.
CharClass matchClass(const char* p) {
    if (convertsVariants) {
        char seen[3] = {};
        const char* end = writeChar(seen, seenChar(p));
        return matchClassOf<charwalk::MixedWalk>({seen, static_cast<int>(end - seen)});
    }
    int len = isLeadByte(static_cast<unsigned char>(p[0])) && p[1] != '\0' ? 2 : 1;
    return matchClassOf<charwalk::MixedWalk>({p, len});
}

// Returns true when the matcher takes the character at p for a [読み飛ばし] character.
bool isSkipSeen(const char* p) { return codeInBitset(skipCharBits, seenChar(p)); }

constexpr int kDead = -1;
// The most words the table of reach may take with the states inside kana runs (8 MiB).
constexpr std::size_t kMostReachWords = std::size_t{1} << 20;

// The texts and tables of the current search.
struct Bound {
    const SjisChar* reading = nullptr;  // the reading's characters
    std::size_t readingChars = 0;
    std::size_t rows = 0;         // rows of the tables: one per byte position and end, and the added kinds
    std::size_t plainStates = 0;  // prefix states outside a kana run: 2 * (readingChars + 1)
    std::size_t states = 0;       // every prefix state: the plain ones, then those inside a kana run
    // Per prefix state from plainStates on: where the kana run before it lies in the reading.
    const std::uint16_t* runBegin = nullptr;
    const std::uint16_t* runEnd = nullptr;
    bool fromEnd = false;       // the walk from the end is followed
    std::size_t endStates = 0;  // states of that walk (1 when it is not followed)
    std::size_t rowWords = 0;   // words of one row of reach
    // Row (i, s): the states in which the walk from the end can arrive at i over a tail from i
    // that can be laid over the reading from prefix state s.
    std::uint64_t* reach = nullptr;
    // Row i (startRowWords words): the states of the walk from the start from which some tail from
    // i can be walked without a kana run failing.
    std::uint64_t* startReach = nullptr;
    std::size_t startRowWords = 0;
    std::uint8_t* occurs = nullptr;  // per byte position: key occurrences at or after it (at most 255)
    // Per byte position: bit d is set when some tail from there, after a character of dash state d,
    // fails the dash check (under --).
    std::uint16_t* dashFails = nullptr;
    std::uint16_t* dashPasses = nullptr;  // the same, for some tail that passes the dash check
    bool dashesKnown = false;             // the dash states could be told apart: dashFails holds the answer
    // The matcher followed exactly (see exactStep), when every variant's walk from the end stops at
    // once: row i (exactRowWords words) holds the states from which some tail from i passes.
    bool exact = false;
    std::size_t exactEnd = 0;     // the notation's bytes up to where the walk from the end stopped
    std::size_t exactChars = 0;   // the reading's characters up to there
    bool exactCut = false;        // that walk matched some characters
    std::size_t exactStride = 0;  // exact states per mode: one more than the most reading characters before a cut
    std::size_t exactStates = 0;
    std::size_t exactRowWords = 0;
    std::uint64_t* exactAccepts = nullptr;
    std::uint64_t* exactFailures = nullptr;      // the same, for some tail that fails or is undecided
    std::uint64_t* exactSureFailures = nullptr;  // the same, for some tail that surely fails
};
Bound bound;

WorkBuffer readingWork;
WorkBuffer runWork;
WorkBuffer exactWork;
WorkBuffer exactFailWork;
WorkBuffer exactSureFailWork;
WorkBuffer dashPassWork;
WorkBuffer exactRunWork;
WorkBuffer reachWork;
WorkBuffer occursWork;
WorkBuffer dashWork;
WorkBuffer boundaryWork;
WorkBuffer startWork;

// Returns true when every character of text is whole: every walk of it then sees the same characters.
bool wholeText(const char* text) {
    for (const char* p = text; *p != '\0';) {
        std::size_t n = wholeCharLength(p);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

// Returns true when the matcher takes the character at p literally (it must be found in the
// reading), false when it belongs to a wildcard run.
bool isLiteral(const char* p) { return !isWildcardClass(matchClass(p)); }

// Returns true when the matcher may pass the character at p over without using the reading.
bool isOptional(const char* p) {
    if (optionFlag(FlagSkipChars) != 0 && isSkipSeen(p)) return true;
    return optionFlag(FlagJoinSpecialKanji) != 0 && codeInBitset(specialKanjiBits, seenChar(p));
}

// Returns the prefix state inside a kana run laid over the reading characters [begin, end).
int runState(std::size_t begin, std::size_t end) {
    return static_cast<int>(bound.plainStates + end * (end - 1) / 2 + begin);
}

// Returns the first reading position k at or after from where the character code c stands, or
// readingChars or more when there is none.
std::size_t findReadingChar(std::size_t from, SjisChar c) {
    while (from < bound.readingChars && bound.reading[from] != c) ++from;
    return from;
}

// Returns the state after the character at p, from state s (kDead: the character cannot be laid).
// A run of kana (not counting characters the matcher may pass over) is laid over the reading
// whole, on consecutive characters: the matcher takes a kana run at once wherever it meets one.
// Inside a run the state tells where the run lies; a kana after it moves the run to the first
// place where the run and the kana stand together.
int stepChar(int s, const char* p) {
    if (vanishes(p)) return s;
    const auto u = static_cast<std::size_t>(s);
    const bool inRun = u >= bound.plainStates;
    const std::size_t j = inRun ? bound.runEnd[u - bound.plainStates] : u >> 1;
    if (isOptional(p)) return inRun ? static_cast<int>(2 * j) : s;
    if (!isLiteral(p)) return static_cast<int>(2 * j + 1);
    const SjisChar c = seenChar(p);
    const bool kana = bound.states > bound.plainStates && matchClass(p) == Hiragana;
    if (inRun && kana) {
        const std::size_t begin = bound.runBegin[u - bound.plainStates];
        const std::size_t length = j - begin;
        for (std::size_t k = begin; k + length < bound.readingChars; ++k)
            if (bound.reading[k + length] == c &&
                std::memcmp(bound.reading + k, bound.reading + begin, length * sizeof(SjisChar)) == 0)
                return runState(k, k + length + 1);
        return kDead;
    }
    const std::size_t k = findReadingChar(inRun ? j : j + (u & 1), c);
    if (k >= bound.readingChars) return kDead;
    return kana ? runState(k, k + 1) : static_cast<int>(2 * (k + 1));
}

// Returns the state after the bytes [p, end) (whole characters), from state s.
int stepText(int s, const char* p, const char* end) {
    while (p < end && s != kDead) {
        s = stepChar(s, p);
        p += wholeCharLength(p);
    }
    return s;
}

// Returns true when a variant that ends in state s can be laid over the reading.
bool accepts(int s) {
    const auto u = static_cast<std::size_t>(s);
    return u >= bound.plainStates || (u & 1) == 0 || (u >> 1) < bound.readingChars;
}

constexpr int kEndFailed = -1;
constexpr int kEndStopped = 0;

// Returns the state of the walk from the end after the character at p (the next one to its left),
// from state u: kEndFailed when a kana run fails to agree whole.
int endStep(int u, const char* p) {
    if (vanishes(p)) return u;
    if (u == kEndStopped) return kEndStopped;
    const std::size_t k = static_cast<std::size_t>(u - 1) / 2;
    const bool inRun = ((u - 1) & 1) != 0;
    const bool kana = matchClass(p) == Hiragana;
    const bool agrees = k < bound.readingChars && bound.reading[bound.readingChars - 1 - k] == seenChar(p);
    if (inRun && kana && !agrees) return kEndFailed;
    if (!agrees) return kEndStopped;
    return static_cast<int>(1 + 2 * (k + 1)) + (kana ? 1 : 0);
}

WorkBuffer startsWork;
// The untouched tail of the notation as the matcher sees it, under the conversion.
WorkBuffer convertedTailWork;

// Returns the state of the walk from the end after the bytes [p, end) (whole characters, taken
// from the last), from state u.
int endStepText(int u, const char* p, const char* end) {
    if (!bound.fromEnd || u == kEndStopped || p == end) return u;
    // Characters are found from the start of the bytes.
    const std::size_t most = static_cast<std::size_t>(end - p);
    auto* starts = reinterpret_cast<const char**>(reserveWork(startsWork, most * sizeof(const char*)));
    std::size_t count = 0;
    for (const char* q = p; q < end; q += wholeCharLength(q)) starts[count++] = q;
    while (count-- > 0 && u != kEndFailed && u != kEndStopped) u = endStep(u, starts[count]);
    return u;
}

// Returns the state of the walk from the start after the character at p, from state f (the same
// encoding as the walk from the end, reading characters counted from the start): kEndFailed when
// a kana run fails to agree whole. [読み飛ばし] characters that disagree are passed over.
int startStep(int f, const char* p) {
    if (vanishes(p)) return f;
    if (f == kEndStopped) return kEndStopped;
    const std::size_t k = static_cast<std::size_t>(f - 1) / 2;
    const bool inRun = ((f - 1) & 1) != 0;
    const bool kana = matchClass(p) == Hiragana;
    const bool agrees = k < bound.readingChars && bound.reading[k] == seenChar(p);
    if (inRun && kana) return agrees ? static_cast<int>(1 + 2 * (k + 1)) + 1 : kEndFailed;
    if (!agrees) return optionFlag(FlagSkipChars) != 0 && isSkipSeen(p) ? static_cast<int>(1 + 2 * k) : kEndStopped;
    return static_cast<int>(1 + 2 * (k + 1)) + (kana ? 1 : 0);
}

// Returns the state of the walk from the start after the bytes [p, end) (whole characters).
int startStepText(int f, const char* p, const char* end) {
    for (; p < end && f != kEndFailed && f != kEndStopped; p += wholeCharLength(p)) f = startStep(f, p);
    return f;
}

// Returns true when the walk from the start in state f (not failed) can go on over some tail from i.
bool startReaches(std::size_t i, int f) {
    const std::size_t u = static_cast<std::size_t>(f);
    return (bound.startReach[i * bound.startRowWords + u / 64] >> (u % 64) & 1) != 0;
}

std::uint64_t* reachRow(std::size_t i, std::size_t s) { return bound.reach + (i * bound.states + s) * bound.rowWords; }

// Marks end-walk state u in row (i, s).
void markReach(std::size_t i, std::size_t s, int u) {
    reachRow(i, s)[static_cast<std::size_t>(u) / 64] |= std::uint64_t{1} << (static_cast<std::size_t>(u) % 64);
}

// Adds to row (i, s) every state the end walk reaches from the states of row (next, t) over
// the bytes [p, end).
void reachOver(std::size_t i, std::size_t s, std::size_t next, int t, const char* p, const char* end) {
    if (t == kDead) return;
    const std::uint64_t* from = reachRow(next, static_cast<std::size_t>(t));
    for (std::size_t w = 0; w < bound.rowWords; ++w)
        for (std::uint64_t word = from[w]; word != 0; word &= word - 1) {
            const int u = static_cast<int>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word)));
            const int v = endStepText(u, p, end);
            if (v != kEndFailed) markReach(i, s, v);
        }
}

// The dash check looks at a dash mark and the class of the character before it. A dash state is
// that class, or kNoCharBefore at the start of a text; for each state one character of it that is
// no dash mark stands for it, so that the check itself tells whether a mark may follow.
constexpr int kCharClassCount = WideSymbol + 1;
constexpr int kNoCharBefore = kCharClassCount;
constexpr int kDashStates = kCharClassCount + 1;
constexpr int kDashFailed = -1;

// Per character class: the code of a character of it that is no dash mark, or 0 (none found).
SjisChar dashStandIn[kCharClassCount];
bool dashStandInsFound = false;

// Returns true when the dash check fails on text.
bool dashCheckFails(const char* text) { return !dashesAllowed(text); }

// Finds the stand-in of every class once: alone at the start of a text every dash mark fails, so
// a character that passes there is no mark.
void findDashStandIns() {
    if (dashStandInsFound) return;
    dashStandInsFound = true;
    for (unsigned code = 1; code < 0x10000; ++code) {
        const auto high = static_cast<unsigned char>(code >> 8), low = static_cast<unsigned char>(code & 0xFF);
        char text[3] = {static_cast<char>(high), static_cast<char>(low), '\0'};
        if (code < 0x100) {
            if (isLeadByte(low)) continue;
            text[0] = static_cast<char>(low);
            text[1] = '\0';
        } else if (!isLeadByte(high) || !isTrailByte(low)) {
            continue;
        }
        const CharClass k = classOfCode(static_cast<SjisChar>(code));
        if (dashStandIn[k] != 0 || dashCheckFails(text)) continue;
        dashStandIn[k] = static_cast<SjisChar>(code);
    }
}

// Returns the dash state after the whole character at p (length bytes), from state d, or
// kDashFailed when the dash check fails on it.
int dashStep(int d, const char* p, std::size_t length) {
    if (vanishes(p)) return d;
    char text[5] = {};
    char* w = text;
    if (d != kNoCharBefore) w = writeChar(w, dashStandIn[d]);
    if (convertsVariants)
        writeChar(w, seenChar(p));
    else
        std::memcpy(w, p, length);
    if (dashCheckFails(text)) return kDashFailed;
    return classOfCode(seenChar(p));
}

// Returns the dash state after the whole characters [p, end), from state d, or kDashFailed.
int dashStepText(int d, const char* p, const char* end) {
    for (; p < end && d != kDashFailed; p += wholeCharLength(p)) d = dashStep(d, p, wholeCharLength(p));
    return d;
}

// Returns true when some tail from i after dash state d fails the dash check.
bool dashFailsFrom(std::size_t i, int d) { return d == kDashFailed || (bound.dashFails[i] >> d & 1) != 0; }

// Returns true when some tail from i after dash state d passes the dash check.
bool dashPassesFrom(std::size_t i, int d) { return d != kDashFailed && (bound.dashPasses[i] >> d & 1) != 0; }

// ---- The matcher followed exactly ----
//
// The matcher first walks a text from its start, then from its end. When the walk from the end
// stops at the same place for every variant (inside the notation's tail that no key occurrence
// touches: the characters it matched, and the one it stopped at, are the same in every variant),
// the matcher then reads the rest from the start only, and each of its steps depends on the
// characters met so far: the walk from the start (a kana run it enters is matched whole, where it
// stands), the middle stage (passed characters, then the first literal character or kana run at
// its first place in the reading, at least one reading character on after passed characters), and
// the walk again from there. An exact state says which of these is under way and where in the
// reading; a run looked for is kept as where its first place so far lies, and moved on as the run
// grows (as under runState). The walk from the end having cut both texts, a first walk from the
// start that reaches either cut could have gone on past it: such a state is undecided.
//
// Under -G the middle stage passes over a [特殊漢字] mark that follows a passed kanji and is
// followed by a kanji inside the middle part; it reads one character ahead. The exact states
// carry that character of look-ahead: a mark met in the middle stage after a passed kanji waits
// in a state of its own (one per mark that occurs) until the next character tells whether it
// joins the kanji around it; at the cut it does not, the cut being the end of the middle part.
enum ExactMode : int {
    ExactWalk = 0,          // walking from the start at reading position r, after a middle stage
    ExactWalkRun = 1,       // inside a kana run that walk entered; the run's next kana must stand at r
    ExactMiddle = 2,        // the middle stage at r, no passed character yet
    ExactMiddleAfter = 3,   // the middle stage at r, after passed characters
    ExactFirstWalk = 4,     // the first walk from the start, at r
    ExactFirstWalkRun = 5,  // inside a kana run the first walk entered
    kExactPlainModes = 6,   // without joining marks the runs looked for come after the modes above
    // Under -G, when some joining mark occurs:
    ExactMiddleAfterKanji = 6,  // the middle stage at r, the last passed character a kanji
    ExactMarkWaits = 7,         // from here on, one per mark: the mark met after a passed kanji waits
};
constexpr int kExactFailed = -1;
// The most distinct joining marks the exact states carry.
constexpr std::size_t kMostJoiningMarks = 8;

// The joining marks that occur in the notation or the replacements of the current search (under
// -G), each as a terminated text.
struct JoiningMarks {
    std::size_t count = 0;
    char text[kMostJoiningMarks][3] = {};
};
JoiningMarks joiningMarks;

// The modes of the exact states in use.
std::size_t exactModes() {
    return joiningMarks.count == 0 ? std::size_t{kExactPlainModes} : std::size_t{ExactMarkWaits} + joiningMarks.count;
}

// The exact state of mode at reading position r.
int exactState(int mode, std::size_t r) {
    return static_cast<int>(static_cast<std::size_t>(mode) * bound.exactStride + r);
}

// The first exact state of a run looked for.
std::size_t exactRunsFrom() { return exactModes() * bound.exactStride; }

// Returns the index of the joining mark at p among joiningMarks, or joiningMarks.count when the
// character at p is no joining mark (or -G is off).
std::size_t joiningMarkIndex(const char* p) {
    const SjisChar c = seenChar(p);
    for (std::size_t i = 0; i < joiningMarks.count; ++i)
        if (charAt(joiningMarks.text[i]) == c) return i;
    return joiningMarks.count;
}

// Adds the character at p to joiningMarks when it is a joining mark under -G and not there yet;
// returns false when the marks would be too many to carry.
bool noteJoiningMark(const char* p) {
    if (optionFlag(FlagJoinSpecialKanji) == 0 || !codeInBitset(specialKanjiBits, seenChar(p))) return true;
    if (joiningMarkIndex(p) < joiningMarks.count) return true;
    if (joiningMarks.count == kMostJoiningMarks) return false;
    // The mark as the matcher sees it: its conversion is its own conversion again.
    *writeChar(joiningMarks.text[joiningMarks.count], seenChar(p)) = '\0';
    ++joiningMarks.count;
    return true;
}

// Adds to joiningMarks the kana that the character at p makes with each sound mark it takes, where
// marks take part: a mark of some variant may follow it even where none follows it here. Returns
// false when the marks would be too many to carry.
bool noteJoinedMarks(const char* p) {
    if (!marksTakePart || optionFlag(FlagJoinSpecialKanji) == 0) return true;
    const SjisChar seen = kanaWidthChar(charAt(p));
    for (const SjisChar mark : {sjis_tables::kVoicedMark, sjis_tables::kSemiVoicedMark}) {
        const SjisChar joined = joinSoundMark(seen, mark);
        if (joined == mark) continue;
        char text[3] = {};
        writeChar(text, joined);
        if (!noteJoiningMark(text)) return false;
    }
    return true;
}

// The exact state of a run looked for at [begin, end).
int exactRunState(std::size_t begin, std::size_t end) {
    return static_cast<int>(exactRunsFrom() + end * (end - 1) / 2 + begin);
}

// The undecided state: the last one.
int exactUndecided() { return static_cast<int>(bound.exactStates - 1); }

// Per run state (from exactRunsFrom on): where the run lies.
const std::uint16_t* exactRunBegin = nullptr;
const std::uint16_t* exactRunEnd = nullptr;

// Returns the first reading position at or after from, before the cut, where c stands, or the cut
// or more when there is none.
std::size_t findBeforeCut(std::size_t from, SjisChar c) {
    while (from < bound.exactChars && bound.reading[from] != c) ++from;
    return from;
}

// Returns the exact state after the character at p in the middle stage of mode at reading position
// r (not a waiting mark), or kExactFailed when the matcher fails on it. mayWait: the character may
// be a joining mark whose next character is still to come.
int exactMiddleStep(int mode, std::size_t r, const char* p, bool mayWait) {
    if (optionFlag(FlagSkipChars) != 0 && isSkipSeen(p)) return exactState(mode, r);
    if (mayWait && mode == ExactMiddleAfterKanji) {
        const std::size_t mark = joiningMarkIndex(p);
        if (mark < joiningMarks.count) return exactState(ExactMarkWaits + static_cast<int>(mark), r);
    }
    const CharClass k = matchClass(p);
    if (isWildcardClass(k))
        return exactState(k == Kanji && joiningMarks.count != 0 ? ExactMiddleAfterKanji : ExactMiddleAfter, r);
    const std::size_t q = findBeforeCut(mode == ExactMiddle ? r : r + 1, seenChar(p));
    if (q >= bound.exactChars) return kExactFailed;
    return k == Hiragana ? exactRunState(q, q + 1) : exactState(ExactWalk, q + 1);
}

// Returns the exact state in which the waiting mark of mode at r leaves the middle stage when it
// does not join (the character after it is no kanji, or the middle part ends), or kExactFailed.
int exactMarkAlone(int mode, std::size_t r) {
    return exactMiddleStep(ExactMiddleAfterKanji, r, joiningMarks.text[mode - ExactMarkWaits], false);
}

int exactStep(int e, const char* p);

// The exact step from a run looked for (state u from exactRunsFrom on): a kana grows the run and
// moves it to the first place where it stands whole before the cut; another character ends it.
int exactRunStep(std::size_t u, const char* p, SjisChar c, bool kana) {
    const std::size_t v = u - exactRunsFrom();
    const std::size_t begin = exactRunBegin[v], end = exactRunEnd[v];
    if (!kana) return exactStep(exactState(ExactWalk, end), p);
    const std::size_t length = end - begin;
    for (std::size_t q = begin; q + length < bound.exactChars; ++q)
        if (bound.reading[q + length] == c &&
            std::memcmp(bound.reading + q, bound.reading + begin, length * sizeof(SjisChar)) == 0)
            return exactRunState(q, q + length + 1);
    return kExactFailed;
}

// The exact step of a walk from the start (mode, at reading position r) over the character at p
// (its code c, a kana or not).
int exactWalkStep(int mode, std::size_t r, const char* p, SjisChar c, bool kana) {
    const std::size_t m = bound.exactChars;
    const bool first = mode == ExactFirstWalk || mode == ExactFirstWalkRun;
    if (mode == ExactWalkRun || mode == ExactFirstWalkRun) {
        if (!kana) return exactStep(exactState(first ? ExactFirstWalk : ExactWalk, r), p);
        return r < m && bound.reading[r] == c ? exactState(mode, r + 1) : kExactFailed;
    }
    if (r < m && bound.reading[r] == c)
        return exactState(kana ? (first ? ExactFirstWalkRun : ExactWalkRun) : mode, r + 1);
    if (optionFlag(FlagSkipChars) != 0 && isSkipSeen(p)) return exactState(mode, r);
    if (r == m) return kExactFailed;
    return exactStep(exactState(ExactMiddle, r), p);
}

// Returns the exact state after the character at p from state e, or kExactFailed when the matcher
// fails on it.
int exactStep(int e, const char* p) {
    if (vanishes(p)) return e;
    if (e == exactUndecided()) return e;
    const auto u = static_cast<std::size_t>(e);
    const SjisChar c = seenChar(p);
    const bool kana = matchClass(p) == Hiragana;
    if (u >= exactRunsFrom()) return exactRunStep(u, p, c, kana);
    const auto mode = static_cast<int>(u / bound.exactStride);
    const std::size_t r = u % bound.exactStride;
    const bool first = mode == ExactFirstWalk || mode == ExactFirstWalkRun;
    if (first && r == bound.exactChars && bound.exactCut) return exactUndecided();
    if (mode == ExactWalk || mode == ExactFirstWalk || mode == ExactWalkRun || mode == ExactFirstWalkRun)
        return exactWalkStep(mode, r, p, c, kana);
    if (mode < ExactMarkWaits) return exactMiddleStep(mode, r, p, true);
    // The character after a waiting mark: a kanji, and the mark joined the kanji around it.
    if (classOfCode(c) == Kanji) return exactStep(exactState(ExactMiddleAfterKanji, r), p);
    const int t = exactMarkAlone(mode, r);
    return t == kExactFailed ? t : exactStep(t, p);
}

// Returns the exact state after the whole characters [p, end), from state e.
int exactStepText(int e, const char* p, const char* end) {
    for (; p < end && e != kExactFailed; p += wholeCharLength(p)) e = exactStep(e, p);
    return e;
}

// Returns 1 when the matcher passes a text whose characters up to the cut took it to state e, 0
// when it fails, -1 when that is undecided.
int exactPasses(int e) {
    const std::size_t m = bound.exactChars;
    if (e == exactUndecided()) return -1;
    const auto u = static_cast<std::size_t>(e);
    if (u >= exactRunsFrom()) return exactRunEnd[u - exactRunsFrom()] == m ? 1 : 0;
    const auto mode = static_cast<int>(u / bound.exactStride);
    if (mode >= ExactMarkWaits) {
        const int t = exactMarkAlone(mode, u % bound.exactStride);
        return t == kExactFailed ? 0 : exactPasses(t);
    }
    if (mode == ExactMiddle || mode == ExactMiddleAfter || mode == ExactMiddleAfterKanji) return 1;
    if ((mode == ExactFirstWalk || mode == ExactFirstWalkRun) && bound.exactCut) return -1;
    return u % bound.exactStride == m ? 1 : 0;
}

// Returns true when some tail from i, entered in exact state e (not failed), passes.
bool exactReaches(std::size_t i, int e) {
    const auto u = static_cast<std::size_t>(e);
    return (bound.exactAccepts[i * bound.exactRowWords + u / 64] >> (u % 64) & 1) != 0;
}

// Returns true when some tail from i, entered in exact state e, fails or is undecided.
bool exactFailsFrom(std::size_t i, int e) {
    if (e == kExactFailed) return true;
    const auto u = static_cast<std::size_t>(e);
    return (bound.exactFailures[i * bound.exactRowWords + u / 64] >> (u % 64) & 1) != 0;
}

// Returns true when some tail from i, entered in exact state e, surely fails.
bool exactSurelyFailsFrom(std::size_t i, int e) {
    if (e == kExactFailed) return true;
    const auto u = static_cast<std::size_t>(e);
    return (bound.exactSureFailures[i * bound.exactRowWords + u / 64] >> (u % 64) & 1) != 0;
}

// Returns true when the joining marks of the notation (n bytes, character boundaries
// at[0..boundaries)) and of the replacements of its key occurrences are few enough to carry (they
// are then in joiningMarks); stores in untouched where the tail that no key occurrence touches begins.
bool findMarksAndUntouched(const char* notation, std::size_t n, const std::size_t* at, std::size_t boundaries,
                           std::size_t* untouched) {
    *untouched = 0;
    joiningMarks.count = 0;
    for (std::size_t b = 0; b < boundaries; ++b) {
        if (!noteJoiningMark(notation + at[b]) || !noteJoinedMarks(notation + at[b])) return false;
        for (const SubstitutionEntry* e = substitutionChain(firstCharCode(notation + at[b])); e != nullptr;
             e = e->next) {
            if (!keyOccursAt(*e, notation + at[b], n - at[b])) continue;
            if (at[b] + e->keyLength > *untouched) *untouched = at[b] + e->keyLength;
            for (const char* r = entryReplacement(*e); *r != '\0'; r += wholeCharLength(r))
                if (!noteJoiningMark(r) || !noteJoinedMarks(r)) return false;
        }
    }
    return true;
}

// Sets up the exact states for cuts with at most m reading characters before them, over rows of a
// table of rows rows; returns false when the table would grow too large.
bool setUpExactStates(std::size_t m, std::size_t rows) {
    bound.exactStride = m + 1;
    const std::size_t runStates = m * (m + 1) / 2;
    bound.exactStates = exactModes() * (m + 1) + runStates + 1;
    bound.exactRowWords = bound.exactStates / 64 + 1;
    if (rows * bound.exactRowWords > kMostReachWords) return false;
    auto* ends = reinterpret_cast<std::uint16_t*>(reserveWork(exactRunWork, 2 * runStates * sizeof(std::uint16_t) + 2));
    std::uint16_t* begins = ends + runStates;
    for (std::size_t end = 1; end <= m; ++end)
        for (std::size_t begin = 0; begin < end; ++begin) {
            const std::size_t v = static_cast<std::size_t>(exactRunState(begin, end)) - exactRunsFrom();
            begins[v] = static_cast<std::uint16_t>(begin);
            ends[v] = static_cast<std::uint16_t>(end);
        }
    exactRunBegin = begins;
    exactRunEnd = ends;
    return true;
}

// Makes the exact table for the notation (n bytes, character boundaries at[0..boundaries)) and the
// reading; returns false when it does not apply.
// Returns where the tail that is the same in every variant begins (past a mark right after the last
// touched character, which joins it or not as the variant has it), or n + 1 when the bound cannot
// tell there.
std::size_t untouchedTail(const char* notation, std::size_t n, const std::size_t* at, std::size_t boundaries) {
    std::size_t untouched = 0;
    if (!findMarksAndUntouched(notation, n, at, boundaries, &untouched)) return n + 1;
    if (marksTakePart) untouched += markAfterTouched[untouched];
    if (hasKinds(untouched)) {
        if (!isSoundMark(kanaWidthChar(charAt(notation + untouched)))) return n + 1;
        untouched += wholeCharLength(notation + untouched);
    }
    return untouched;
}

// Finds where the matcher's walk from the end stops in the tail from untouched on (it walks the
// tail as the matcher sees it: under the conversion, the tail's converted characters, as many as
// its own) and sets the cut there; returns false when it does not stop inside that tail, at a
// character the reading does not end in, or the cut falls on a row of every kind.
bool findExactCut(const char* reading, const char* notation, std::size_t n, const std::size_t* at,
                  std::size_t boundaries, std::size_t untouched) {
    const char* tail = notation + untouched;
    std::size_t tailBytes = n - untouched;
    if (convertsVariants) {
        char* converted = reserveWork(convertedTailWork, 2 * tailBytes + 1);
        char* w = converted;
        for (const char* p = tail; p < notation + n; p += wholeCharLength(p))
            if (!vanishes(p)) w = writeChar(w, seenChar(p));
        *w = '\0';
        tail = converted;
        tailBytes = static_cast<std::size_t>(w - converted);
    }
    const std::size_t readingBytes = std::strlen(reading);
    TextRange readingLeft{reading, reading + readingBytes}, notationLeft{tail, tail + tailBytes};
    if (!matchLiteral(readingLeft, notationLeft, WalkDirection::Backward)) return false;
    if (notationLeft.end == notationLeft.begin || readingLeft.end == readingLeft.begin) return false;
    // Back to the notation's bytes: the walk took as many characters from its end as the matcher
    // sees there (a joined mark is one with the character before it).
    std::size_t taken = 0;
    for (const char* q = notationLeft.end; q < tail + tailBytes; q += wholeCharLength(q)) ++taken;
    std::size_t stop = boundaries;
    for (std::size_t seen = 0; seen < taken;)
        if (!vanishes(notation + at[--stop])) ++seen;
    bound.exactEnd = taken == 0 ? n : at[stop];
    std::size_t m = 0;
    for (const char* q = reading; q < readingLeft.end; q += wholeCharLength(q)) ++m;
    bound.exactChars = m;
    bound.exactCut = bound.exactEnd < n || m < bound.readingChars;
    // The cut lies past every row of every kind.
    return !hasKinds(bound.exactEnd);
}

// Sets bit e of row i of the exact table rows.
void markExact(std::uint64_t* rows, std::size_t i, std::size_t e) {
    rows[i * bound.exactRowWords + e / 64] |= std::uint64_t{1} << (e % 64);
}

// Returns true when bit e of row i of the exact table rows is set.
bool hasExact(const std::uint64_t* rows, std::size_t i, std::size_t e) {
    return (rows[i * bound.exactRowWords + e / 64] >> (e % 64) & 1) != 0;
}

// Makes the exact tables, cleared, with the row at the cut: what the matcher makes of the text up to there.
void startExactTables() {
    const std::size_t bytes = bound.rows * bound.exactRowWords * sizeof(std::uint64_t);
    bound.exactAccepts = reinterpret_cast<std::uint64_t*>(reserveWork(exactWork, bytes));
    std::memset(bound.exactAccepts, 0, bytes);
    bound.exactFailures = reinterpret_cast<std::uint64_t*>(reserveWork(exactFailWork, bytes));
    std::memset(bound.exactFailures, 0, bytes);
    // Without a cut no state is undecided: a failure is sure.
    bound.exactSureFailures = bound.exactFailures;
    if (bound.exactCut) {
        bound.exactSureFailures = reinterpret_cast<std::uint64_t*>(reserveWork(exactSureFailWork, bytes));
        std::memset(bound.exactSureFailures, 0, bytes);
    }
    const std::size_t z = bound.exactEnd;
    for (std::size_t e = 0; e < bound.exactStates; ++e) {
        const int passes = exactPasses(static_cast<int>(e));
        if (passes != 0) markExact(bound.exactAccepts, z, e);
        if (passes != 1) markExact(bound.exactFailures, z, e);
        if (passes == 0) markExact(bound.exactSureFailures, z, e);
    }
}

// Adds to row i of the exact tables what the tails over the piece give.
void exactOverPiece(std::size_t i, const Piece& piece) {
    const bool cut = bound.exactCut;
    for (std::size_t e = 0; e < bound.exactStates; ++e) {
        if (hasExact(bound.exactAccepts, i, e) && hasExact(bound.exactFailures, i, e) &&
            (!cut || hasExact(bound.exactSureFailures, i, e)))
            continue;
        const int t = exactStepText(static_cast<int>(e), piece.begin, piece.end);
        if (t != kExactFailed && exactReaches(piece.next, t)) markExact(bound.exactAccepts, i, e);
        if (exactFailsFrom(piece.next, t)) markExact(bound.exactFailures, i, e);
        if (cut && exactSurelyFailsFrom(piece.next, t)) markExact(bound.exactSureFailures, i, e);
    }
}

bool prepareExact(const char* reading, const char* notation, std::size_t n, const std::size_t* at,
                  std::size_t boundaries) {
    if (bound.readingChars == 0 || n == 0 || bound.readingChars >= 0xFFFF) return false;
    // The tail from untouched on is the same in every variant.
    const std::size_t untouched = untouchedTail(notation, n, at, boundaries);
    if (untouched > n || !findExactCut(reading, notation, n, at, boundaries, untouched)) return false;
    if (!setUpExactStates(bound.exactChars, bound.rows)) return false;
    startExactTables();
    // Row i gathers what the tails over each piece from i give.
    for (std::size_t b = boundaries; b-- > 0;) {
        const std::size_t i = at[b];
        if (i >= bound.exactEnd) continue;
        for (int kind = 0; kind < (hasKinds(i) ? kRowKinds : 1); ++kind)
            visitPieces(notation, n, i, kind, [&](const Piece& piece) { exactOverPiece(rowOf(i, kind), piece); });
    }
    return true;
}

// ---- The matcher followed exactly, with the walk from the end carried along ----
//
// Where the walk from the end does not stop at the same place in every variant (it reaches the
// characters that keys touch), and [読み飛ばし] characters take part, where it stops is carried
// along instead. The walk from the end reads a tail from its last character; it either goes on
// over the whole tail (its state then tells how it goes on over the text before the tail), fails
// on a kana run, or stops at some character of the tail. Where it stops it has cut both texts: the
// reading after k characters from its end, and the variant after that character, having matched
// or passed over something or not. For each such cut the table holds the exact states from which
// the rest of the tail, up to the cut, passes: the cut tells the exact states how far the reading
// goes and whether a first walk that reaches it is undecided.

// The state of the walk from the end in this table: 2 * (1 + 2k + inside a kana run) + whether it
// has matched or passed over a character. A cut is 2k + that same bit.
constexpr std::size_t kMostCutReadingChars = 31;

// Returns the state of the walk from the end after the character at p (the next one to its left)
// from state w: kEndFailed when a kana run fails to agree whole, kEndStopped when the walk stops
// at the character. [読み飛ばし] characters that disagree are passed over.
int endWalkStep(int w, const char* p) {
    if (vanishes(p)) return w;
    const int u = w >> 1;
    const std::size_t k = static_cast<std::size_t>(u - 1) / 2;
    const bool inRun = ((u - 1) & 1) != 0;
    const bool kana = matchClass(p) == Hiragana;
    const std::size_t m = bound.readingChars;
    const bool agrees = k < m && bound.reading[m - 1 - k] == seenChar(p);
    if (inRun && kana) return agrees ? 2 * (1 + 2 * static_cast<int>(k + 1) + 1) + 1 : kEndFailed;
    if (!agrees)
        return optionFlag(FlagSkipChars) != 0 && isSkipSeen(p) ? 2 * (1 + 2 * static_cast<int>(k)) + 1 : kEndStopped;
    return 2 * (1 + 2 * static_cast<int>(k + 1) + (kana ? 1 : 0)) + 1;
}

// Returns the cut at which the walk from the end in state w stops.
std::size_t cutOfEndWalk(int w) { return static_cast<std::size_t>(((w >> 1) - 1) / 2 * 2 + (w & 1)); }

// Sets the exact states to the cut c.
void setCut(std::size_t c) {
    bound.exactChars = bound.readingChars - c / 2;
    bound.exactCut = (c & 1) != 0;
}

// The matcher followed exactly with the walk from the end carried along (where [読み飛ばし] characters
// take part): per row, the cuts that walk can stop at and what the tails after each give.
struct EndsTable {
    bool used = false;  // the table is made for the current search
    std::size_t cuts = 0;
    std::size_t walkWords = 0;
    std::uint64_t* present = nullptr;  // per row: bit c set when row (i, c) holds states
    std::uint64_t* accepts = nullptr;  // row (i, c): the exact states from which some tail from i, cut at c, passes
    std::uint64_t* fails = nullptr;    // row (i, c): the same, for some tail that surely fails
    std::uint64_t* walks = nullptr;    // row i: the walk states after some whole tail from i
    std::uint8_t* failing = nullptr;   // per row: some tail from i fails the walk from the end
};
EndsTable endCuts;

WorkBuffer endsAcceptWork;
WorkBuffer endsFailsWork;
WorkBuffer endsPresentWork;
WorkBuffer endsWalkWork;
WorkBuffer endsFailWork;
WorkBuffer pieceWork;

// Returns row (i, c) of the table rows (endCuts.accepts or endCuts.fails).
std::uint64_t* endsRow(std::uint64_t* rows, std::size_t i, std::size_t c) {
    return rows + (i * endCuts.cuts + c) * bound.exactRowWords;
}

bool hasBit(const std::uint64_t* row, std::size_t b) { return (row[b / 64] >> (b % 64) & 1) != 0; }
void setBit(std::uint64_t* row, std::size_t b) { row[b / 64] |= std::uint64_t{1} << (b % 64); }

// Adds to row i what the tails from row j give that are cut past the piece [p, end) (whole characters).
void endsCutPastPiece(std::size_t i, const char* p, const char* end, std::size_t j) {
    for (std::uint64_t cuts = endCuts.present[j]; cuts != 0; cuts &= cuts - 1) {
        const auto c = static_cast<std::size_t>(__builtin_ctzll(cuts));
        setCut(c);
        const std::uint64_t* from = endsRow(endCuts.accepts, j, c);
        const std::uint64_t* fromFails = endsRow(endCuts.fails, j, c);
        std::uint64_t* row = endsRow(endCuts.accepts, i, c);
        std::uint64_t* rowFails = endsRow(endCuts.fails, i, c);
        for (std::size_t e = 0; e < bound.exactStates; ++e) {
            const int t = exactStepText(static_cast<int>(e), p, end);
            if (t == kExactFailed || hasBit(fromFails, static_cast<std::size_t>(t))) setBit(rowFails, e);
            if (t != kExactFailed && hasBit(from, static_cast<std::size_t>(t))) setBit(row, e);
        }
        endCuts.present[i] |= std::uint64_t{1} << c;
    }
}

// Adds to row i what the walk from the end makes of the piece whose characters start at starts
// (count of them), from state w after a whole tail from row j: it goes over the whole piece, fails
// on a kana run, or stops at a character, where it cuts the texts.
void endWalkOverPiece(std::size_t i, const char* const* starts, std::size_t count, int w) {
    const char* p = count == 0 ? nullptr : starts[0];
    int v = w;
    std::size_t q = count;
    while (q > 0) {
        const int next = endWalkStep(v, starts[q - 1]);
        if (next == kEndFailed || next == kEndStopped) break;
        v = next;
        --q;
    }
    if (q == 0) {
        setBit(endCuts.walks + i * endCuts.walkWords, static_cast<std::size_t>(v));
        return;
    }
    if (endWalkStep(v, starts[q - 1]) == kEndFailed) {
        endCuts.failing[i] = 1;
        return;
    }
    // Stopped at the character starts[q - 1]: the cut follows it.
    const std::size_t c = cutOfEndWalk(v);
    setCut(c);
    const char* cutAt = starts[q - 1] + wholeCharLength(starts[q - 1]);
    std::uint64_t* row = endsRow(endCuts.accepts, i, c);
    std::uint64_t* rowFails = endsRow(endCuts.fails, i, c);
    for (std::size_t e = 0; e < bound.exactStates; ++e) {
        const int t = exactStepText(static_cast<int>(e), p, cutAt);
        const int passes = t == kExactFailed ? 0 : exactPasses(t);
        if (passes != 0) setBit(row, e);
        if (passes == 0) setBit(rowFails, e);
    }
    endCuts.present[i] |= std::uint64_t{1} << c;
}

// Adds to row i what some tail made of the piece [p, end) (whole characters) and a tail from row j gives.
void endsOverPiece(std::size_t i, const char* p, const char* end, std::size_t j) {
    endCuts.failing[i] = static_cast<std::uint8_t>(endCuts.failing[i] | endCuts.failing[j]);
    endsCutPastPiece(i, p, end, j);
    // The walk from the end over the piece, after a whole tail from j.
    const std::size_t most = static_cast<std::size_t>(end - p);
    auto* starts = reinterpret_cast<const char**>(reserveWork(pieceWork, (most + 1) * sizeof(const char*)));
    std::size_t count = 0;
    for (const char* q = p; q < end; q += wholeCharLength(q)) starts[count++] = q;
    const std::uint64_t* walks = endCuts.walks + j * endCuts.walkWords;
    for (std::size_t w = 0; w < endCuts.walkWords * 64; ++w)
        if (hasBit(walks, w)) endWalkOverPiece(i, starts, count, static_cast<int>(w));
}

// Makes the table of the exact states with the walk from the end carried along; returns false when
// it does not apply.
bool prepareEnds(const char* notation, std::size_t n, const std::size_t* at, std::size_t boundaries) {
    const std::size_t m = bound.readingChars;
    if (m == 0 || m > kMostCutReadingChars || n == 0) return false;
    std::size_t untouched = 0;
    if (!findMarksAndUntouched(notation, n, at, boundaries, &untouched)) return false;
    endCuts.cuts = 2 * (m + 1);
    const std::size_t rows = bound.rows;
    if (!setUpExactStates(m, rows * endCuts.cuts)) return false;
    endCuts.walkWords = (4 * m + 6) / 64 + 1;
    const std::size_t acceptBytes = rows * endCuts.cuts * bound.exactRowWords * sizeof(std::uint64_t);
    endCuts.accepts = reinterpret_cast<std::uint64_t*>(reserveWork(endsAcceptWork, acceptBytes));
    std::memset(endCuts.accepts, 0, acceptBytes);
    endCuts.fails = reinterpret_cast<std::uint64_t*>(reserveWork(endsFailsWork, acceptBytes));
    std::memset(endCuts.fails, 0, acceptBytes);
    endCuts.present = reinterpret_cast<std::uint64_t*>(reserveWork(endsPresentWork, rows * sizeof(std::uint64_t)));
    std::memset(endCuts.present, 0, rows * sizeof(std::uint64_t));
    const std::size_t walkBytes = rows * endCuts.walkWords * sizeof(std::uint64_t);
    endCuts.walks = reinterpret_cast<std::uint64_t*>(reserveWork(endsWalkWork, walkBytes));
    std::memset(endCuts.walks, 0, walkBytes);
    endCuts.failing = reinterpret_cast<std::uint8_t*>(reserveWork(endsFailWork, rows));
    std::memset(endCuts.failing, 0, rows);
    // At the end of a variant the walk from the end has matched nothing yet.
    setBit(endCuts.walks + n * endCuts.walkWords, 2 * 1);
    for (std::size_t b = boundaries; b-- > 0;) {
        const std::size_t i = at[b];
        for (int kind = 0; kind < (hasKinds(i) ? kRowKinds : 1); ++kind)
            visitPieces(notation, n, i, kind,
                        [&](const Piece& piece) { endsOverPiece(rowOf(i, kind), piece.begin, piece.end, piece.next); });
    }
    return true;
}

// Returns true when the first walk over the bytes [text, end) from the start could still go on
// after them.
bool firstWalkGoesOn(const char* text, const char* end) {
    setCut(0);
    const int e = exactStepText(exactState(ExactFirstWalk, 0), text, end);
    if (e == kExactFailed) return false;
    const auto mode = static_cast<int>(static_cast<std::size_t>(e) / bound.exactStride);
    return static_cast<std::size_t>(e) < exactRunsFrom() && (mode == ExactFirstWalk || mode == ExactFirstWalkRun);
}

enum class EndsQuestion { SomePasses, SomeFails };

// Returns true when some variant made from the text by substitutions at or after scan may pass
// the matcher (SomePasses; false: none can), or surely fails it (SomeFails; false: that cannot be
// told), by the table of prepareEnds.
// Returns true when a tail from origin cut inside it tells the answer to the question about text
// (scan bytes before the tail).
bool cutTailsAnswer(const char* text, std::size_t scan, std::size_t origin, bool passes) {
    for (std::uint64_t cuts = endCuts.present[origin]; cuts != 0; cuts &= cuts - 1) {
        const auto c = static_cast<std::size_t>(__builtin_ctzll(cuts));
        setCut(c);
        const int e = exactStepText(exactState(ExactFirstWalk, 0), text, text + scan);
        if (e == kExactFailed) {
            if (!passes) return true;
            continue;
        }
        if (hasBit(endsRow(passes ? endCuts.accepts : endCuts.fails, origin, c), static_cast<std::size_t>(e)))
            return true;
    }
    return false;
}

// Returns true when the walk from the end, arriving at the text's end in state w (the characters of
// the text start at starts, count of them), tells the answer: it goes on over the text and stops,
// fails on a kana run, or walks the whole variant (left undecided: some variant may pass).
bool wholeTailAnswers(const char* text, const char* const* starts, std::size_t count, int w, bool passes) {
    int v = w;
    std::size_t q = count;
    int next = 0;
    while (q > 0) {
        next = endWalkStep(v, starts[q - 1]);
        if (next == kEndFailed || next == kEndStopped) break;
        v = next;
        --q;
    }
    if (q == 0) return passes;
    if (next == kEndFailed) return firstWalkGoesOn(text, starts[q - 1]) == passes;
    setCut(cutOfEndWalk(v));
    const int e = exactStepText(exactState(ExactFirstWalk, 0), text, starts[q - 1] + wholeCharLength(starts[q - 1]));
    const int result = e == kExactFailed ? 0 : exactPasses(e);
    return passes ? result != 0 : result == 0;
}

bool endsAnswer(const char* text, std::size_t scan, std::size_t origin, EndsQuestion question) {
    const bool passes = question == EndsQuestion::SomePasses;
    if (cutTailsAnswer(text, scan, origin, passes)) return true;
    // Tails that fail the walk from the end fail the matcher, unless the first walk reaches them.
    if (endCuts.failing[origin] != 0 && firstWalkGoesOn(text, text + scan) == passes) return true;
    // Tails the walk from the end goes over whole: it goes on over the text before them.
    const std::uint64_t* walks = endCuts.walks + origin * endCuts.walkWords;
    auto* starts = reinterpret_cast<const char**>(reserveWork(pieceWork, (scan + 1) * sizeof(const char*)));
    std::size_t count = 0;
    for (const char* q = text; q < text + scan; q += wholeCharLength(q)) starts[count++] = q;
    for (std::size_t w = 0; w < endCuts.walkWords * 64; ++w)
        if (hasBit(walks, w) && wholeTailAnswers(text, starts, count, static_cast<int>(w), passes)) return true;
    return false;
}

// The bytes of the notation that some key occurrence covers, for conversionFollowable.
WorkBuffer coveredWork;
WorkBuffer touchedMarkWork;
WorkBuffer opensWork;
WorkBuffer kindRowWork;
// The rows of every kind added past the notation's own (n + 1) for the current search.
std::size_t kindRowsAdded = 0;

// Returns true when the bound can follow the kana/width conversion of every variant of notation
// (its characters are whole). Sets markAfterTouched (a mark right after a touched character, which
// the piece before it takes), marksInReplacements, and kindRows where a tail may begin with a mark
// whose joining an earlier piece tells: a replacement that begins with a mark, a key occurrence
// that begins at a mark of the notation, and empty replacements before either.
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
        for (const SubstitutionEntry* e = substitutionChain(firstCharCode(at.notation + i)); e != nullptr; e = e->next) {
            if (!keyOccursAt(*e, at.notation + i, at.n - i)) continue;
            const char* r = entryReplacement(*e);
            if (e->replacementLength != 0 && isSoundMark(kanaWidthChar(charAt(r)))) at.opens[i] = 1;
            marksInReplacements = marksInReplacements || !kanaWidthConvertsEachAlone(r);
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
        for (const SubstitutionEntry* e = substitutionChain(firstCharCode(at.notation + i)); e != nullptr; e = e->next) {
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
    auto* rows = reinterpret_cast<std::size_t*>(reserveWork(kindRowWork, (at.n + 1) * sizeof(std::size_t)));
    std::memset(rows, 0, (at.n + 1) * sizeof(std::size_t));
    kindRowsAdded = 0;
    for (std::size_t i = 0; i < at.n; i += wholeCharLength(at.notation + i)) {
        if (at.opens[i] == 0) continue;
        at.touched[i] = 0;
        rows[i] = at.n + 1 + kindRowsAdded;
        kindRowsAdded += kRowKinds - 1;
    }
    if (kindRowsAdded != 0) kindRows = rows;
}

bool conversionFollowable(const char* notation) {
    if (!wholeText(notation)) return false;
    const std::size_t n = std::strlen(notation);
    MarkPlaces at{notation, n, reinterpret_cast<unsigned char*>(reserveWork(coveredWork, n + 1)),
                  reinterpret_cast<std::uint8_t*>(reserveWork(touchedMarkWork, n + 1)),
                  reinterpret_cast<std::uint8_t*>(reserveWork(opensWork, n + 1))};
    std::memset(at.covered, 0, n + 1);
    std::memset(at.touched, 0, n + 1);
    std::memset(at.opens, 0, n + 1);
    markAfterTouched = at.touched;
    noteKeyOccurrences(at);
    noteMarksAfterTouched(at);
    noteEmptyReplacementsBeforeMarks(at);
    addKindRows(at);
    return true;
}

// Forgets what the last search's bound knew of marks and kinds of rows.
void resetMarkState() {
    convertsVariants = false;
    marksTakePart = false;
    markAfterTouched = nullptr;
    marksInReplacements = false;
    kindRows = nullptr;
    kindRowsAdded = 0;
    textJoins = MarkJoins{};
    pieceJoins = MarkJoins{};
}

// Step 1: decides whether the bound can read the variants as the matcher gets them (it applies when
// the pair check maps nothing, and converts nothing or each character on its own, which the bound
// then follows) and notes how sound marks take part.
bool followVariants(const char* reading, const char* notation) {
    const bool converted = notationConvertedForMatching();
    resetMarkState();
    if (converted && (notationMappedForMatching() || !conversionFollowable(notation))) return false;
    convertsVariants = converted;
    if (!wholeText(reading) || !wholeText(notation)) return false;
    marksTakePart = convertsVariants && marksInReplacements;
    if (convertsVariants)
        for (const char* p = notation; *p != '\0' && !marksTakePart; p += wholeCharLength(p))
            marksTakePart = isSoundMark(kanaWidthChar(charAt(p)));
    if (marksTakePart) noteMarkJoins(notationJoins, notationJoinWork, notation, std::strlen(notation));
    return true;
}

// Step 2: the reading's characters, and the sizes of the tables for a notation of n bytes.
void takeReading(const char* reading, std::size_t n) {
    const std::size_t readingBytes = std::strlen(reading);
    auto* chars = reinterpret_cast<SjisChar*>(reserveWork(readingWork, (readingBytes + 1) * sizeof(SjisChar)));
    std::size_t m = 0;
    for (const char* p = reading; *p != '\0'; p += wholeCharLength(p)) chars[m++] = charAt(p);
    bound.rows = n + 1 + kindRowsAdded;
    bound.reading = chars;
    bound.readingChars = m;
    bound.plainStates = 2 * (m + 1);
    bound.states = bound.plainStates;
}

// The character boundaries of the notation, as the scan walks them.
struct Boundaries {
    std::size_t* at;
    std::size_t count;
    bool skipTakesPart;  // a [読み飛ばし] character (under -P) stands in the notation or a replacement
};

// Step 3: the character boundaries of the notation (n bytes); every key that occurs there and its
// replacement must be whole, or the walks would see the variants differently (false).
bool findBoundaries(const char* notation, std::size_t n, Boundaries* found) {
    const bool skips = optionFlag(FlagSkipChars) != 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; i += wholeCharLength(notation + i)) ++count;
    auto* at = reinterpret_cast<std::size_t*>(reserveWork(boundaryWork, (count + 1) * sizeof(std::size_t)));
    std::size_t b = 0;
    bool skipTakesPart = false;
    for (std::size_t i = 0; i < n; i += wholeCharLength(notation + i)) {
        at[b++] = i;
        const char* p = notation + i;
        skipTakesPart = skipTakesPart || (skips && isSkipSeen(p));
        for (const SubstitutionEntry* e = substitutionChain(firstCharCode(p)); e != nullptr; e = e->next) {
            if (!keyOccursAt(*e, p, n - i)) continue;
            if (!wholeText(entryKey(*e)) || !wholeText(entryReplacement(*e))) return false;
            for (const char* r = entryReplacement(*e); *r != '\0' && skips; r += wholeCharLength(r))
                skipTakesPart = skipTakesPart || isSkipSeen(r);
        }
    }
    *found = Boundaries{at, count, skipTakesPart};
    return true;
}

// Step 4: the walk from the end, followed unless [読み飛ばし] characters take part, and the states
// inside kana runs, unless their table would grow too large (a long reading).
void setUpRunStates(bool skipTakesPart) {
    const std::size_t m = bound.readingChars;
    bound.fromEnd = !skipTakesPart;
    bound.endStates = bound.fromEnd ? 2 * (m + 1) + 1 : 1;
    bound.rowWords = bound.endStates / 64 + 1;
    const std::size_t runStates = m * (m + 1) / 2;
    if (m >= 0xFFFF || bound.rows * (bound.plainStates + runStates) * bound.rowWords > kMostReachWords) return;
    auto* ends = reinterpret_cast<std::uint16_t*>(reserveWork(runWork, 2 * runStates * sizeof(std::uint16_t) + 2));
    std::uint16_t* begins = ends + runStates;
    for (std::size_t end = 1; end <= m; ++end)
        for (std::size_t begin = 0; begin < end; ++begin) {
            const std::size_t r = static_cast<std::size_t>(runState(begin, end)) - bound.plainStates;
            begins[r] = static_cast<std::uint16_t>(begin);
            ends[r] = static_cast<std::uint16_t>(end);
        }
    bound.runBegin = begins;
    bound.runEnd = ends;
    bound.states += runStates;
}

// Step 5: the relaxed tables, cleared, for a notation of n bytes (walkStates: the states of the walk
// from the start they follow, 0 where the matcher is followed exactly); the last row holds what a
// variant's end gives.
void clearRelaxedTables(std::size_t n, std::size_t walkStates) {
    const std::size_t reachBytes = bound.rows * bound.states * bound.rowWords * sizeof(std::uint64_t);
    bound.reach = reinterpret_cast<std::uint64_t*>(reserveWork(reachWork, reachBytes + sizeof(std::uint64_t)));
    std::memset(bound.reach, 0, reachBytes);
    bound.occurs = reinterpret_cast<std::uint8_t*>(reserveWork(occursWork, n + 1));
    bound.dashFails = reinterpret_cast<std::uint16_t*>(reserveWork(dashWork, bound.rows * sizeof(std::uint16_t)));
    bound.dashPasses = reinterpret_cast<std::uint16_t*>(reserveWork(dashPassWork, bound.rows * sizeof(std::uint16_t)));
    const bool dashes = optionFlag(FlagCheckDashes) != 0;
    if (dashes) findDashStandIns();
    bound.dashesKnown = dashes;
    for (const SjisChar standIn : dashStandIn) bound.dashesKnown = bound.dashesKnown && standIn != 0;
    bound.startRowWords = walkStates / 64 + 1;
    const std::size_t startBytes = bound.rows * bound.startRowWords * sizeof(std::uint64_t);
    bound.startReach = reinterpret_cast<std::uint64_t*>(reserveWork(startWork, startBytes));
    std::memset(bound.startReach, 0, startBytes);
    for (std::size_t f = 0; f < walkStates; ++f)
        bound.startReach[n * bound.startRowWords + f / 64] |= std::uint64_t{1} << (f % 64);
    // At the end of a variant the walk from the end has matched nothing yet.
    const int endStart = bound.fromEnd ? 1 : kEndStopped;
    for (std::size_t s = 0; s < bound.states; ++s)
        if (accepts(static_cast<int>(s))) markReach(n, s, endStart);
    bound.occurs[n] = 0;
    bound.dashFails[n] = 0;
    bound.dashPasses[n] = (1u << kDashStates) - 1;
}

// What a row gathers from the tails over the pieces from it.
struct RowGathered {
    std::uint16_t dashFails = 0;
    std::uint16_t dashPasses = 0;
};

// Adds to row what the tails over the piece give: the dash check from every dash state, the walk
// from the end from every prefix state, and the walk from the start from every one of its walkStates.
void gatherPiece(std::size_t row, const Piece& piece, std::size_t walkStates, RowGathered& gathered) {
    for (int d = 0; d < kDashStates && bound.dashesKnown; ++d) {
        if ((gathered.dashFails & gathered.dashPasses) >> d & 1) continue;
        const int t = dashStepText(d, piece.begin, piece.end);
        if (dashFailsFrom(piece.next, t)) gathered.dashFails = static_cast<std::uint16_t>(gathered.dashFails | 1u << d);
        if (dashPassesFrom(piece.next, t)) gathered.dashPasses = static_cast<std::uint16_t>(gathered.dashPasses | 1u << d);
    }
    for (std::size_t s = 0; s < bound.states; ++s)
        reachOver(row, s, piece.next, stepText(static_cast<int>(s), piece.begin, piece.end), piece.begin, piece.end);
    std::uint64_t* startRow = bound.startReach + row * bound.startRowWords;
    for (std::size_t f = 0; f < walkStates; ++f) {
        if ((startRow[f / 64] >> (f % 64) & 1) != 0) continue;
        const int g = startStepText(static_cast<int>(f), piece.begin, piece.end);
        if (g != kEndFailed && startReaches(piece.next, g)) startRow[f / 64] |= std::uint64_t{1} << (f % 64);
    }
}

// Step 6: fills the relaxed tables from the notation's end to its start: the key occurrences from
// each boundary on, and per row what the tails over each piece from it give (the unchanged
// character, then each replacement).
void fillRelaxedTables(const char* notation, std::size_t n, const Boundaries& boundaries, std::size_t walkStates) {
    for (std::size_t k = boundaries.count; k-- > 0;) {
        const std::size_t i = boundaries.at[k];
        const char* p = notation + i;
        unsigned occurs = bound.occurs[i + wholeCharLength(p)];
        for (const SubstitutionEntry* e = substitutionChain(firstCharCode(p)); e != nullptr; e = e->next)
            if (occurs < 255 && keyOccursAt(*e, p, n - i)) ++occurs;
        bound.occurs[i] = static_cast<std::uint8_t>(occurs);
        for (int kind = 0; kind < (hasKinds(i) ? kRowKinds : 1); ++kind) {
            const std::size_t row = rowOf(i, kind);
            RowGathered gathered;
            visitPieces(notation, n, i, kind,
                        [&](const Piece& piece) { gatherPiece(row, piece, walkStates, gathered); });
            bound.dashFails[row] = gathered.dashFails;
            bound.dashPasses[row] = gathered.dashPasses;
        }
    }
}

}  // namespace

bool prepareVariantBound(const char* reading, const char* notation) {
    if (!followVariants(reading, notation)) return false;
    const std::size_t n = std::strlen(notation);
    takeReading(reading, n);
    Boundaries boundaries{};
    if (!findBoundaries(notation, n, &boundaries)) return false;
    setUpRunStates(boundaries.skipTakesPart);
    // Where the matcher can be followed exactly, the tables of the walks from either end are not needed.
    bound.exact = boundaries.count > 0 && prepareExact(reading, notation, n, boundaries.at, boundaries.count);
    // Where skipped characters keep the relaxed tables from following the walk from the end, the
    // matcher is followed with that walk carried along.
    endCuts.used = !bound.exact && boundaries.skipTakesPart && prepareEnds(notation, n, boundaries.at, boundaries.count);
    if (bound.exact) bound.states = 0;
    const std::size_t walkStates = bound.exact ? 0 : 2 * (bound.readingChars + 1) + 1;
    clearRelaxedTables(n, walkStates);
    fillRelaxedTables(notation, n, boundaries, walkStates);
    return true;
}

namespace {

// Returns what variantsCannotPass returns for the variant text, its tail in row.
bool partCannotPass(const char* text, std::size_t scan, std::size_t row) {
    if (bound.exact) {
        const int e = exactStepText(exactState(ExactFirstWalk, 0), text, text + scan);
        return e == kExactFailed || !exactReaches(row, e);
    }
    const int s = stepText(0, text, text + scan);
    if (s == kDead) return true;
    // The walk from the start: over the text before the scan position, then over some tail.
    const int f = startStepText(1, text, text + scan);
    if (f == kEndFailed || !startReaches(row, f)) return true;
    // The walk from the end goes on over the text before the scan position.
    const std::uint64_t* reachFrom = reachRow(row, static_cast<std::size_t>(s));
    for (std::size_t w = 0; w < bound.rowWords; ++w)
        for (std::uint64_t word = reachFrom[w]; word != 0; word &= word - 1) {
            const int u = static_cast<int>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word)));
            if (endStepText(u, text, text + scan) != kEndFailed)
                return endCuts.used && !endsAnswer(text, scan, row, EndsQuestion::SomePasses);
        }
    return true;
}

// Returns what matcherFailureDecided returns for the variant text, its tail in row.
bool partMatcherFailureDecided(const char* text, std::size_t scan, std::size_t row, bool* someFail) {
    // A variant that surely fails is found where the walk from the end is carried along.
    if (endCuts.used && endsAnswer(text, scan, row, EndsQuestion::SomeFails)) {
        *someFail = true;
        return true;
    }
    if (!bound.exact) return false;
    const int e = exactStepText(exactState(ExactFirstWalk, 0), text, text + scan);
    // Where the walk from the end cut the texts, a state may be undecided: a variant that surely
    // fails tells, and so does a subtree in which none can fail or be undecided.
    *someFail = exactSurelyFailsFrom(row, e);
    return *someFail || !exactFailsFrom(row, e);
}

}  // namespace

bool variantsCannotPass(const char* text, std::size_t scan, std::size_t origin) {
    bool cannot = true;
    visitQuestion(text, scan, origin,
                  [&](const char* t, std::size_t s, std::size_t row) { cannot = cannot && partCannotPass(t, s, row); });
    return cannot;
}

unsigned keyOccurrencesFrom(std::size_t origin) { return bound.occurs[origin]; }

bool dashCheckDecided(const char* text, std::size_t scan, std::size_t origin, bool* someFail, bool* allFail) {
    if (!bound.dashesKnown) return false;
    *someFail = false;
    *allFail = true;
    visitQuestion(text, scan, origin, [&](const char* t, std::size_t s, std::size_t row) {
        const int d = dashStepText(kNoCharBefore, t, t + s);
        *someFail = *someFail || dashFailsFrom(row, d);
        *allFail = *allFail && !dashPassesFrom(row, d);
    });
    return true;
}

bool matcherFailureDecided(const char* text, std::size_t scan, std::size_t origin, bool* someFail) {
    // Some part that surely holds a failing variant tells; otherwise every part must tell that none does.
    bool some = false, undecided = false;
    visitQuestion(text, scan, origin, [&](const char* t, std::size_t s, std::size_t row) {
        if (some) return;
        bool partSome = false;
        if (!partMatcherFailureDecided(t, s, row, &partSome))
            undecided = true;
        else
            some = partSome;
    });
    *someFail = some;
    return some || !undecided;
}

}  // namespace kanvet
