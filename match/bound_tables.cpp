// The relaxed tables of the search bound: the prefix states, the walks from either end and the
// dash states, per row, filled from the notation's end to its start.
#include "match/bound_tables.h"

#include <cstdint>
#include <cstring>

#include "match/bound_dashes.h"
#include "match/bound_marks.h"
#include "match/substitution.h"
#include "support/flags.h"
#include "support/sjis.h"
#include "support/work_buffer.h"

namespace kanvet::variant_bound {

namespace {

// Returns the prefix state inside a kana run laid over the reading characters [begin, end).
int runState(std::size_t begin, std::size_t end) {
    return static_cast<int>(bound.tables.plainStates + end * (end - 1) / 2 + begin);
}

// Returns the first reading position k at or after from where the character code c stands, or
// readingChars or more when there is none.
std::size_t findReadingChar(std::size_t from, SjisChar c) {
    while (from < bound.tables.readingChars && bound.tables.reading[from] != c) ++from;
    return from;
}

// What a step reads of a character, whatever the state it steps from.
struct StepView {
    SjisChar c = 0;         // its code as the matcher sees it
    bool vanishes = false;  // a mark joined to the character before it
    bool optional = false;  // the matcher may pass it over
    bool wildcard = false;  // it belongs to a wildcard run
    bool kana = false;      // a kana that run states lay over the reading
};

// Returns what a step reads of the character at p.
StepView viewOf(const char* p) {
    StepView v;
    v.vanishes = vanishes(p);
    if (v.vanishes) return v;
    v.c = seenChar(p);
    v.optional = isOptionalSeen(v.c);
    if (v.optional) return v;
    const CharClass seenClass = matchClassSeen(p, v.c);
    v.wildcard = isWildcardClass(seenClass);
    v.kana = bound.tables.states > bound.tables.plainStates && seenClass == Hiragana;
    return v;
}

// Returns the state after the character read as v, from state s (kDead: the character cannot be
// laid). A run of kana (not counting characters the matcher may pass over) is laid over the
// reading whole, on consecutive characters: the matcher takes a kana run at once wherever it
// meets one. Inside a run the state tells where the run lies; a kana after it moves the run to
// the first place where the run and the kana stand together.
int stepView(int s, const StepView& v) {
    if (v.vanishes) return s;
    const auto u = static_cast<std::size_t>(s);
    const bool inRun = u >= bound.tables.plainStates;
    const std::size_t j = inRun ? bound.tables.runEnd[u - bound.tables.plainStates] : u >> 1;
    if (v.optional) return inRun ? static_cast<int>(2 * j) : s;
    if (v.wildcard) return static_cast<int>(2 * j + 1);
    const SjisChar c = v.c;
    const bool kana = v.kana;
    if (inRun && kana) {
        const std::size_t begin = bound.tables.runBegin[u - bound.tables.plainStates];
        const std::size_t length = j - begin;
        const std::size_t k = runJoinedBy(begin, length, c, bound.tables.readingChars);
        return k < bound.tables.readingChars ? runState(k, k + length + 1) : kDead;
    }
    const std::size_t k = findReadingChar(inRun ? j : j + (u & 1), c);
    if (k >= bound.tables.readingChars) return kDead;
    return kana ? runState(k, k + 1) : static_cast<int>(2 * (k + 1));
}

// Returns the state after the bytes [p, end) (whole characters), from state s.
int stepText(int s, const char* p, const char* end) {
    while (p < end && s != kDead) {
        s = stepView(s, viewOf(p));
        p += wholeCharLength(p);
    }
    return s;
}

// The most characters of a piece whose views are read once for every state stepped over it.
constexpr std::size_t kMostViewedChars = 16;

// The views of the characters of a piece, read once (count > kMostViewedChars: too many, not read).
struct PieceViews {
    StepView views[kMostViewedChars];
    std::size_t count = 0;
};

// Returns the views of the characters [p, end).
PieceViews viewsOf(const char* p, const char* end) {
    PieceViews v;
    for (; p < end; p += wholeCharLength(p)) {
        if (v.count == kMostViewedChars) {
            v.count = kMostViewedChars + 1;
            break;
        }
        v.views[v.count++] = viewOf(p);
    }
    return v;
}

// Returns what stepText returns over the piece [p, end) whose views are v.
int stepViews(int s, const PieceViews& v, const char* p, const char* end) {
    if (v.count > kMostViewedChars) return stepText(s, p, end);
    for (std::size_t i = 0; i < v.count && s != kDead; ++i) s = stepView(s, v.views[i]);
    return s;
}

// Returns true when a variant that ends in state s can be laid over the reading.
bool accepts(int s) {
    const auto u = static_cast<std::size_t>(s);
    return u >= bound.tables.plainStates || (u & 1) == 0 || (u >> 1) < bound.tables.readingChars;
}

// Returns the state of the walk from the end after the character at p (the next one to its left),
// from state u: kEndFailed when a kana run fails to agree whole.
int endStep(int u, const char* p) {
    if (vanishes(p)) return u;
    if (u == kEndStopped) return kEndStopped;
    const std::size_t k = static_cast<std::size_t>(u - 1) / 2;
    const bool inRun = ((u - 1) & 1) != 0;
    const SjisChar c = seenChar(p);
    const bool kana = matchClassSeen(p, c) == Hiragana;
    const bool agrees = k < bound.tables.readingChars && bound.tables.reading[bound.tables.readingChars - 1 - k] == c;
    if (inRun && kana && !agrees) return kEndFailed;
    if (!agrees) return kEndStopped;
    return static_cast<int>(1 + 2 * (k + 1)) + (kana ? 1 : 0);
}

// Returns the state of the walk from the end after the bytes [p, end) (whole characters, taken
// from the last), from state u.
int endStepText(int u, const char* p, const char* end) {
    if (!bound.tables.fromEnd || u == kEndStopped || p == end) return u;
    // Characters are found from the start of the bytes.
    const std::size_t most = static_cast<std::size_t>(end - p);
    auto* starts = reinterpret_cast<const char**>(reserveWork(bound.work.startsWork, most * sizeof(const char*)));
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
    const SjisChar c = seenChar(p);
    const bool kana = matchClassSeen(p, c) == Hiragana;
    const bool agrees = k < bound.tables.readingChars && bound.tables.reading[k] == c;
    if (inRun && kana) return agrees ? static_cast<int>(1 + 2 * (k + 1)) + 1 : kEndFailed;
    if (!agrees)
        return optionFlag(FlagSkipChars) != 0 && codeInBitset(skipCharBits, c) ? static_cast<int>(1 + 2 * k) : kEndStopped;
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
    return (bound.tables.startReach[i * bound.tables.startRowWords + u / 64] >> (u % 64) & 1) != 0;
}

std::uint64_t* reachRow(std::size_t i, std::size_t s) {
    return bound.tables.reach + (i * bound.tables.states + s) * bound.tables.rowWords;
}

// Marks end-walk state u in row (i, s).
void markReach(std::size_t i, std::size_t s, int u) {
    reachRow(i, s)[static_cast<std::size_t>(u) / 64] |= std::uint64_t{1} << (static_cast<std::size_t>(u) % 64);
}

// Adds to row (i, s) every state the end walk reaches from the states of row (next, t) over
// the bytes [p, end).
void reachOver(std::size_t i, std::size_t s, std::size_t next, int t, const char* p, const char* end) {
    if (t == kDead) return;
    const std::uint64_t* from = reachRow(next, static_cast<std::size_t>(t));
    for (std::size_t w = 0; w < bound.tables.rowWords; ++w)
        for (std::uint64_t word = from[w]; word != 0; word &= word - 1) {
            const int u = static_cast<int>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word)));
            const int v = endStepText(u, p, end);
            if (v != kEndFailed) markReach(i, s, v);
        }
}

// What a row gathers from the tails over the pieces from it.
struct RowGathered {
    std::uint16_t dashFails = 0;
    std::uint16_t dashPasses = 0;
};

// Adds to row what the tails over the piece give: the dash check from every dash state, the walk
// from the end from every prefix state, and the walk from the start from every one of its walkStates.
void gatherPiece(std::size_t row, const Piece& piece, std::size_t walkStates, RowGathered& gathered) {
    for (int d = 0; d < kDashStates && bound.tables.dashesKnown; ++d) {
        if ((gathered.dashFails & gathered.dashPasses) >> d & 1) continue;
        const int t = dashStepText(d, piece.begin, piece.end);
        if (dashFailsFrom(piece.next, t)) gathered.dashFails = static_cast<std::uint16_t>(gathered.dashFails | 1u << d);
        if (dashPassesFrom(piece.next, t))
            gathered.dashPasses = static_cast<std::uint16_t>(gathered.dashPasses | 1u << d);
    }
    const PieceViews views = viewsOf(piece.begin, piece.end);
    for (std::size_t s = 0; s < bound.tables.states; ++s)
        reachOver(row, s, piece.next, stepViews(static_cast<int>(s), views, piece.begin, piece.end), piece.begin,
                  piece.end);
    std::uint64_t* startRow = bound.tables.startReach + row * bound.tables.startRowWords;
    for (std::size_t f = 0; f < walkStates; ++f) {
        if ((startRow[f / 64] >> (f % 64) & 1) != 0) continue;
        const int g = startStepText(static_cast<int>(f), piece.begin, piece.end);
        if (g != kEndFailed && startReaches(piece.next, g)) startRow[f / 64] |= std::uint64_t{1} << (f % 64);
    }
}

}  // namespace

void takeReading(const char* reading, std::size_t n) {
    const std::size_t readingBytes = std::strlen(reading);
    auto* chars =
        reinterpret_cast<SjisChar*>(reserveWork(bound.work.readingWork, (readingBytes + 1) * sizeof(SjisChar)));
    std::size_t m = 0;
    for (const char* p = reading; *p != '\0'; p += wholeCharLength(p)) chars[m++] = charAt(p);
    bound.tables.rows = n + 1 + bound.marks.kindRowsAdded;
    bound.tables.reading = chars;
    bound.tables.readingChars = m;
    bound.tables.plainStates = 2 * (m + 1);
    bound.tables.states = bound.tables.plainStates;
}

bool findBoundaries(std::string_view notation, Boundaries* found) {
    const std::size_t n = notation.size();
    const bool skips = optionFlag(FlagSkipChars) != 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; i += wholeCharLength(notation.data() + i)) ++count;
    auto* at = reinterpret_cast<std::size_t*>(reserveWork(bound.work.boundaryWork, (count + 1) * sizeof(std::size_t)));
    std::size_t b = 0;
    bool skipTakesPart = false;
    for (std::size_t i = 0; i < n; i += wholeCharLength(notation.data() + i)) {
        at[b++] = i;
        const char* p = notation.data() + i;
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

void setUpRunStates(bool skipTakesPart) {
    const std::size_t m = bound.tables.readingChars;
    bound.tables.fromEnd = !skipTakesPart;
    bound.tables.endStates = bound.tables.fromEnd ? 2 * (m + 1) + 1 : 1;
    bound.tables.rowWords = bound.tables.endStates / 64 + 1;
    const std::size_t runStates = m * (m + 1) / 2;
    if (m >= 0xFFFF ||
        bound.tables.rows * (bound.tables.plainStates + runStates) * bound.tables.rowWords > kMostReachWords)
        return;
    auto* ends =
        reinterpret_cast<std::uint16_t*>(reserveWork(bound.work.runWork, 2 * runStates * sizeof(std::uint16_t) + 2));
    std::uint16_t* begins = ends + runStates;
    for (std::size_t end = 1; end <= m; ++end)
        for (std::size_t begin = 0; begin < end; ++begin) {
            const std::size_t r = static_cast<std::size_t>(runState(begin, end)) - bound.tables.plainStates;
            begins[r] = static_cast<std::uint16_t>(begin);
            ends[r] = static_cast<std::uint16_t>(end);
        }
    bound.tables.runBegin = begins;
    bound.tables.runEnd = ends;
    bound.tables.states += runStates;
}

void clearRelaxedTables(std::size_t n, std::size_t walkStates) {
    const std::size_t reachBytes =
        bound.tables.rows * bound.tables.states * bound.tables.rowWords * sizeof(std::uint64_t);
    bound.tables.reach =
        reinterpret_cast<std::uint64_t*>(reserveWork(bound.work.reachWork, reachBytes + sizeof(std::uint64_t)));
    std::memset(bound.tables.reach, 0, reachBytes);
    bound.tables.occurs = reinterpret_cast<std::uint8_t*>(reserveWork(bound.work.occursWork, n + 1));
    bound.tables.dashFails =
        reinterpret_cast<std::uint16_t*>(reserveWork(bound.work.dashWork, bound.tables.rows * sizeof(std::uint16_t)));
    bound.tables.dashPasses = reinterpret_cast<std::uint16_t*>(
        reserveWork(bound.work.dashPassWork, bound.tables.rows * sizeof(std::uint16_t)));
    const bool dashes = optionFlag(FlagCheckDashes) != 0;
    if (dashes) findDashStandIns();
    bound.tables.dashesKnown = dashes;
    for (const SjisChar standIn : bound.dashStandIn)
        bound.tables.dashesKnown = bound.tables.dashesKnown && standIn != 0;
    bound.tables.startRowWords = walkStates / 64 + 1;
    const std::size_t startBytes = bound.tables.rows * bound.tables.startRowWords * sizeof(std::uint64_t);
    bound.tables.startReach = reinterpret_cast<std::uint64_t*>(reserveWork(bound.work.startWork, startBytes));
    std::memset(bound.tables.startReach, 0, startBytes);
    for (std::size_t f = 0; f < walkStates; ++f)
        bound.tables.startReach[n * bound.tables.startRowWords + f / 64] |= std::uint64_t{1} << (f % 64);
    // At the end of a variant the walk from the end has matched nothing yet.
    const int endStart = bound.tables.fromEnd ? 1 : kEndStopped;
    for (std::size_t s = 0; s < bound.tables.states; ++s)
        if (accepts(static_cast<int>(s))) markReach(n, s, endStart);
    bound.tables.occurs[n] = 0;
    bound.tables.dashFails[n] = 0;
    bound.tables.dashPasses[n] = (1u << kDashStates) - 1;
}

void fillRelaxedTables(std::string_view notation, const Boundaries& boundaries, std::size_t walkStates) {
    const std::size_t n = notation.size();
    for (std::size_t k = boundaries.count; k-- > 0;) {
        const std::size_t i = boundaries.at[k];
        const char* p = notation.data() + i;
        unsigned occurs = bound.tables.occurs[i + wholeCharLength(p)];
        for (const SubstitutionEntry* e = substitutionChain(firstCharCode(p)); e != nullptr; e = e->next)
            if (occurs < 255 && keyOccursAt(*e, p, n - i)) ++occurs;
        bound.tables.occurs[i] = static_cast<std::uint8_t>(occurs);
        for (int kind = 0; kind < (hasKinds(i) ? kRowKinds : 1); ++kind) {
            const std::size_t row = rowOf(i, kind);
            RowGathered gathered;
            visitPieces(notation, i, kind, [&](const Piece& piece) { gatherPiece(row, piece, walkStates, gathered); });
            bound.tables.dashFails[row] = gathered.dashFails;
            bound.tables.dashPasses[row] = gathered.dashPasses;
        }
    }
}

bool relaxedCannotPass(const char* text, std::size_t scan, std::size_t row) {
    const int s = stepText(0, text, text + scan);
    if (s == kDead) return true;
    // The walk from the start: over the text before the scan position, then over some tail.
    const int f = startStepText(1, text, text + scan);
    if (f == kEndFailed || !startReaches(row, f)) return true;
    // The walk from the end goes on over the text before the scan position.
    const std::uint64_t* reachFrom = reachRow(row, static_cast<std::size_t>(s));
    for (std::size_t w = 0; w < bound.tables.rowWords; ++w)
        for (std::uint64_t word = reachFrom[w]; word != 0; word &= word - 1) {
            const int u = static_cast<int>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word)));
            if (endStepText(u, text, text + scan) != kEndFailed) return false;
        }
    return true;
}

}  // namespace kanvet::variant_bound
