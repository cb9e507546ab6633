// The search bound that follows the matcher exactly.
#include "match/bound_exact.h"

#include <cstdint>
#include <cstring>

#include "match/bound_marks.h"
#include "match/matcher.h"
#include "match/substitution.h"
#include "support/flags.h"
#include "support/sjis.h"
#include "support/work_buffer.h"
#include "text/lists.h"

namespace kanvet::variant_bound {

namespace {

// Returns the index of the joining mark at p among joiningMarks, or joiningMarks.count when the
// character at p is no joining mark (or -G is off).
std::size_t joiningMarkIndex(const char* p) {
    const SjisChar c = seenChar(p);
    for (std::size_t i = 0; i < bound.joiningMarks.count; ++i)
        if (charAt(bound.joiningMarks.text[i]) == c) return i;
    return bound.joiningMarks.count;
}

// Adds the character at p to joiningMarks when it is a joining mark under -G and not there yet;
// returns false when the marks would be too many to carry.
bool noteJoiningMark(const char* p) {
    if (optionFlag(FlagJoinSpecialKanji) == 0 || !codeInBitset(specialKanjiBits, seenChar(p))) return true;
    if (joiningMarkIndex(p) < bound.joiningMarks.count) return true;
    if (bound.joiningMarks.count == kMostJoiningMarks) return false;
    // The mark as the matcher sees it: its conversion is its own conversion again.
    *writeChar(bound.joiningMarks.text[bound.joiningMarks.count], seenChar(p)) = '\0';
    ++bound.joiningMarks.count;
    return true;
}

// Adds to joiningMarks the kana that the character at p makes with each sound mark it takes, where
// marks take part: a mark of some variant may follow it even where none follows it here. Returns
// false when the marks would be too many to carry.
bool noteJoinedMarks(const char* p) {
    if (!bound.marks.marksTakePart || optionFlag(FlagJoinSpecialKanji) == 0) return true;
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
int exactUndecided() { return static_cast<int>(bound.tables.exactStates - 1); }

// Returns the first reading position at or after from, before the cut, where c stands, or the cut
// or more when there is none.
std::size_t findBeforeCut(std::size_t from, SjisChar c) {
    while (from < bound.tables.exactChars && bound.tables.reading[from] != c) ++from;
    return from;
}

// Returns the exact state after the character at p in the middle stage of mode at reading position
// r (not a waiting mark), or kExactFailed when the matcher fails on it. mayWait: the character may
// be a joining mark whose next character is still to come.
int exactMiddleStep(int mode, std::size_t r, const char* p, bool mayWait) {
    if (optionFlag(FlagSkipChars) != 0 && isSkipSeen(p)) return exactState(mode, r);
    if (mayWait && mode == ExactMiddleAfterKanji) {
        const std::size_t mark = joiningMarkIndex(p);
        if (mark < bound.joiningMarks.count) return exactState(ExactMarkWaits + static_cast<int>(mark), r);
    }
    const CharClass k = matchClass(p);
    if (isWildcardClass(k))
        return exactState(k == Kanji && bound.joiningMarks.count != 0 ? ExactMiddleAfterKanji : ExactMiddleAfter, r);
    const std::size_t q = findBeforeCut(mode == ExactMiddle ? r : r + 1, seenChar(p));
    if (q >= bound.tables.exactChars) return kExactFailed;
    return k == Hiragana ? exactRunState(q, q + 1) : exactState(ExactWalk, q + 1);
}

// Returns the exact state in which the waiting mark of mode at r leaves the middle stage when it
// does not join (the character after it is no kanji, or the middle part ends), or kExactFailed.
int exactMarkAlone(int mode, std::size_t r) {
    return exactMiddleStep(ExactMiddleAfterKanji, r, bound.joiningMarks.text[mode - ExactMarkWaits], false);
}

int exactStep(int e, const char* p);

// The exact step from a run looked for (state u from exactRunsFrom on): a kana grows the run and
// moves it to the first place where it stands whole before the cut; another character ends it.
int exactRunStep(std::size_t u, const char* p, SjisChar c, bool kana) {
    const std::size_t v = u - exactRunsFrom();
    const std::size_t begin = bound.tables.exactRunBegin[v], end = bound.tables.exactRunEnd[v];
    if (!kana) return exactStep(exactState(ExactWalk, end), p);
    const std::size_t length = end - begin;
    const std::size_t q = runJoinedBy(begin, length, c, bound.tables.exactChars);
    return q < bound.tables.exactChars ? exactRunState(q, q + length + 1) : kExactFailed;
}

// The exact step of a walk from the start (mode, at reading position r) over the character at p
// (its code c, a kana or not).
int exactWalkStep(int mode, std::size_t r, const char* p, SjisChar c, bool kana) {
    const std::size_t m = bound.tables.exactChars;
    const bool first = mode == ExactFirstWalk || mode == ExactFirstWalkRun;
    if (mode == ExactWalkRun || mode == ExactFirstWalkRun) {
        if (!kana) return exactStep(exactState(first ? ExactFirstWalk : ExactWalk, r), p);
        return r < m && bound.tables.reading[r] == c ? exactState(mode, r + 1) : kExactFailed;
    }
    if (r < m && bound.tables.reading[r] == c)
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
    const bool kana = matchClassSeen(p, c) == Hiragana;
    if (u >= exactRunsFrom()) return exactRunStep(u, p, c, kana);
    const auto mode = static_cast<int>(u / bound.tables.exactStride);
    const std::size_t r = u % bound.tables.exactStride;
    const bool first = mode == ExactFirstWalk || mode == ExactFirstWalkRun;
    if (first && r == bound.tables.exactChars && bound.tables.exactCut) return exactUndecided();
    if (mode == ExactWalk || mode == ExactFirstWalk || mode == ExactWalkRun || mode == ExactFirstWalkRun)
        return exactWalkStep(mode, r, p, c, kana);
    if (mode < ExactMarkWaits) return exactMiddleStep(mode, r, p, true);
    // The character after a waiting mark: a kanji, and the mark joined the kanji around it.
    if (classOfCode(c) == Kanji) return exactStep(exactState(ExactMiddleAfterKanji, r), p);
    const int t = exactMarkAlone(mode, r);
    return t == kExactFailed ? t : exactStep(t, p);
}

}  // namespace

int exactStepText(int e, const char* p, const char* end) {
    for (; p < end && e != kExactFailed; p += wholeCharLength(p)) e = exactStep(e, p);
    return e;
}

int exactPasses(int e) {
    const std::size_t m = bound.tables.exactChars;
    if (e == exactUndecided()) return -1;
    const auto u = static_cast<std::size_t>(e);
    if (u >= exactRunsFrom()) return bound.tables.exactRunEnd[u - exactRunsFrom()] == m ? 1 : 0;
    const auto mode = static_cast<int>(u / bound.tables.exactStride);
    if (mode >= ExactMarkWaits) {
        const int t = exactMarkAlone(mode, u % bound.tables.exactStride);
        return t == kExactFailed ? 0 : exactPasses(t);
    }
    if (mode == ExactMiddle || mode == ExactMiddleAfter || mode == ExactMiddleAfterKanji) return 1;
    if ((mode == ExactFirstWalk || mode == ExactFirstWalkRun) && bound.tables.exactCut) return -1;
    return u % bound.tables.exactStride == m ? 1 : 0;
}

namespace {

// Returns true when some tail from i, entered in exact state e (not failed), passes.
bool exactReaches(std::size_t i, int e) {
    const auto u = static_cast<std::size_t>(e);
    return (bound.tables.exactAccepts[i * bound.tables.exactRowWords + u / 64] >> (u % 64) & 1) != 0;
}

// Returns true when some tail from i, entered in exact state e, fails or is undecided.
bool exactFailsFrom(std::size_t i, int e) {
    if (e == kExactFailed) return true;
    const auto u = static_cast<std::size_t>(e);
    return (bound.tables.exactFailures[i * bound.tables.exactRowWords + u / 64] >> (u % 64) & 1) != 0;
}

// Returns true when some tail from i, entered in exact state e, surely fails.
bool exactSurelyFailsFrom(std::size_t i, int e) {
    if (e == kExactFailed) return true;
    const auto u = static_cast<std::size_t>(e);
    return (bound.tables.exactSureFailures[i * bound.tables.exactRowWords + u / 64] >> (u % 64) & 1) != 0;
}

}  // namespace

bool findMarksAndUntouched(std::string_view notation, const std::size_t* at, std::size_t boundaries,
                           std::size_t* untouched) {
    const std::size_t n = notation.size();
    *untouched = 0;
    bound.joiningMarks.count = 0;
    for (std::size_t b = 0; b < boundaries; ++b) {
        if (!noteJoiningMark(notation.data() + at[b]) || !noteJoinedMarks(notation.data() + at[b])) return false;
        for (const SubstitutionEntry* e = substitutionChain(firstCharCode(notation.data() + at[b])); e != nullptr;
             e = e->next) {
            if (!keyOccursAt(*e, notation.data() + at[b], n - at[b])) continue;
            if (at[b] + e->keyLength > *untouched) *untouched = at[b] + e->keyLength;
            for (const char* r = entryReplacement(*e); *r != '\0'; r += wholeCharLength(r))
                if (!noteJoiningMark(r) || !noteJoinedMarks(r)) return false;
        }
    }
    return true;
}

bool setUpExactStates(std::size_t m, std::size_t rows) {
    bound.tables.exactStride = m + 1;
    const std::size_t runStates = m * (m + 1) / 2;
    bound.tables.exactStates = exactModes() * (m + 1) + runStates + 1;
    bound.tables.exactRowWords = bound.tables.exactStates / 64 + 1;
    if (rows * bound.tables.exactRowWords > kMostReachWords) return false;
    auto* ends = reinterpret_cast<std::uint16_t*>(
        reserveWork(bound.work.exactRunWork, 2 * runStates * sizeof(std::uint16_t) + 2));
    std::uint16_t* begins = ends + runStates;
    for (std::size_t end = 1; end <= m; ++end)
        for (std::size_t begin = 0; begin < end; ++begin) {
            const std::size_t v = static_cast<std::size_t>(exactRunState(begin, end)) - exactRunsFrom();
            begins[v] = static_cast<std::uint16_t>(begin);
            ends[v] = static_cast<std::uint16_t>(end);
        }
    bound.tables.exactRunBegin = begins;
    bound.tables.exactRunEnd = ends;
    return true;
}

namespace {

// Returns where the tail that is the same in every variant begins (past a mark right after the last
// touched character, which joins it or not as the variant has it), or n + 1 when the bound cannot
// tell there.
std::size_t untouchedTail(std::string_view notation, const std::size_t* at, std::size_t boundaries) {
    const std::size_t n = notation.size();
    std::size_t untouched = 0;
    if (!findMarksAndUntouched(notation, at, boundaries, &untouched)) return n + 1;
    if (bound.marks.marksTakePart) untouched += bound.marks.markAfterTouched[untouched];
    if (hasKinds(untouched)) {
        if (!isSoundMark(kanaWidthChar(charAt(notation.data() + untouched)))) return n + 1;
        untouched += wholeCharLength(notation.data() + untouched);
    }
    return untouched;
}

// Finds where the matcher's walk from the end stops in the tail from untouched on (it walks the
// tail as the matcher sees it: under the conversion, the tail's converted characters, as many as
// its own) and sets the cut there; returns false when it does not stop inside that tail, at a
// character the reading does not end in, or the cut falls on a row of every kind.
bool findExactCut(const char* reading, std::string_view notation, const std::size_t* at, std::size_t boundaries,
                  std::size_t untouched) {
    const std::size_t n = notation.size();
    const char* tail = notation.data() + untouched;
    std::size_t tailBytes = n - untouched;
    if (bound.marks.convertsVariants) {
        char* converted = reserveWork(bound.work.convertedTailWork, 2 * tailBytes + 1);
        char* w = converted;
        for (const char* p = tail; p < notation.data() + n; p += wholeCharLength(p))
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
        if (!vanishes(notation.data() + at[--stop])) ++seen;
    bound.tables.exactEnd = taken == 0 ? n : at[stop];
    std::size_t m = 0;
    for (const char* q = reading; q < readingLeft.end; q += wholeCharLength(q)) ++m;
    bound.tables.exactChars = m;
    bound.tables.exactCut = bound.tables.exactEnd < n || m < bound.tables.readingChars;
    // The cut lies past every row of every kind.
    return !hasKinds(bound.tables.exactEnd);
}

// Sets bit e of row i of the exact table rows.
void markExact(std::uint64_t* rows, std::size_t i, std::size_t e) {
    rows[i * bound.tables.exactRowWords + e / 64] |= std::uint64_t{1} << (e % 64);
}

// Returns true when bit e of row i of the exact table rows is set.
bool hasExact(const std::uint64_t* rows, std::size_t i, std::size_t e) {
    return (rows[i * bound.tables.exactRowWords + e / 64] >> (e % 64) & 1) != 0;
}

// Makes the exact tables, cleared, with the row at the cut: what the matcher makes of the text up to there.
void startExactTables() {
    const std::size_t bytes = bound.tables.rows * bound.tables.exactRowWords * sizeof(std::uint64_t);
    bound.tables.exactAccepts = reinterpret_cast<std::uint64_t*>(reserveWork(bound.work.exactWork, bytes));
    std::memset(bound.tables.exactAccepts, 0, bytes);
    bound.tables.exactFailures = reinterpret_cast<std::uint64_t*>(reserveWork(bound.work.exactFailWork, bytes));
    std::memset(bound.tables.exactFailures, 0, bytes);
    // Without a cut no state is undecided: a failure is sure.
    bound.tables.exactSureFailures = bound.tables.exactFailures;
    if (bound.tables.exactCut) {
        bound.tables.exactSureFailures =
            reinterpret_cast<std::uint64_t*>(reserveWork(bound.work.exactSureFailWork, bytes));
        std::memset(bound.tables.exactSureFailures, 0, bytes);
    }
    const std::size_t z = bound.tables.exactEnd;
    for (std::size_t e = 0; e < bound.tables.exactStates; ++e) {
        const int passes = exactPasses(static_cast<int>(e));
        if (passes != 0) markExact(bound.tables.exactAccepts, z, e);
        if (passes != 1) markExact(bound.tables.exactFailures, z, e);
        if (passes == 0) markExact(bound.tables.exactSureFailures, z, e);
    }
}

// Adds to row i of the exact tables what the tails over the piece give.
void exactOverPiece(std::size_t i, const Piece& piece) {
    const bool cut = bound.tables.exactCut;
    for (std::size_t e = 0; e < bound.tables.exactStates; ++e) {
        if (hasExact(bound.tables.exactAccepts, i, e) && hasExact(bound.tables.exactFailures, i, e) &&
            (!cut || hasExact(bound.tables.exactSureFailures, i, e)))
            continue;
        const int t = exactStepText(static_cast<int>(e), piece.begin, piece.end);
        if (t != kExactFailed && exactReaches(piece.next, t)) markExact(bound.tables.exactAccepts, i, e);
        if (exactFailsFrom(piece.next, t)) markExact(bound.tables.exactFailures, i, e);
        if (cut && exactSurelyFailsFrom(piece.next, t)) markExact(bound.tables.exactSureFailures, i, e);
    }
}

}  // namespace

bool prepareExact(const char* reading, std::string_view notation, const std::size_t* at, std::size_t boundaries) {
    const std::size_t n = notation.size();
    if (bound.tables.readingChars == 0 || n == 0 || bound.tables.readingChars >= 0xFFFF) return false;
    // The tail from untouched on is the same in every variant.
    const std::size_t untouched = untouchedTail(notation, at, boundaries);
    if (untouched > n || !findExactCut(reading, notation, at, boundaries, untouched)) return false;
    if (!setUpExactStates(bound.tables.exactChars, bound.tables.rows)) return false;
    startExactTables();
    // Row i gathers what the tails over each piece from i give.
    for (std::size_t b = boundaries; b-- > 0;) {
        const std::size_t i = at[b];
        if (i >= bound.tables.exactEnd) continue;
        for (int kind = 0; kind < (hasKinds(i) ? kRowKinds : 1); ++kind)
            visitPieces(notation, i, kind, [&](const Piece& piece) { exactOverPiece(rowOf(i, kind), piece); });
    }
    return true;
}

bool exactCannotPass(const char* text, std::size_t scan, std::size_t row) {
    const int e = exactStepText(exactState(ExactFirstWalk, 0), text, text + scan);
    return e == kExactFailed || !exactReaches(row, e);
}

bool exactFailureDecided(const char* text, std::size_t scan, std::size_t row, bool* someFail) {
    const int e = exactStepText(exactState(ExactFirstWalk, 0), text, text + scan);
    // Where the walk from the end cut the texts, a state may be undecided: a variant that surely
    // fails tells, and so does a subtree in which none can fail or be undecided.
    *someFail = exactSurelyFailsFrom(row, e);
    return *someFail || !exactFailsFrom(row, e);
}

}  // namespace kanvet::variant_bound
