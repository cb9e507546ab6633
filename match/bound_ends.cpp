// The search bound that follows the matcher exactly with the walk from the end carried along.
#include "match/bound_ends.h"

#include <cstdint>
#include <cstring>

#include "match/bound_marks.h"
#include "match/bound_pieces.h"
#include "match/bound_tables.h"
#include "support/flags.h"
#include "support/sjis.h"
#include "support/work_buffer.h"

namespace kanvet::variant_bound {

namespace {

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
    const SjisChar c = seenChar(p);
    const bool kana = matchClassSeen(p, c) == Hiragana;
    const std::size_t m = bound.tables.readingChars;
    const bool agrees = k < m && bound.tables.reading[m - 1 - k] == c;
    if (inRun && kana) return agrees ? 2 * (1 + 2 * static_cast<int>(k + 1) + 1) + 1 : kEndFailed;
    if (!agrees)
        return optionFlag(FlagSkipChars) != 0 && codeInBitset(skipCharBits, c) ? 2 * (1 + 2 * static_cast<int>(k)) + 1
                                                                              : kEndStopped;
    return 2 * (1 + 2 * static_cast<int>(k + 1) + (kana ? 1 : 0)) + 1;
}

// Returns the cut at which the walk from the end in state w stops.
std::size_t cutOfEndWalk(int w) { return static_cast<std::size_t>(((w >> 1) - 1) / 2 * 2 + (w & 1)); }

// Sets the exact states to the cut c.
void setCut(std::size_t c) {
    bound.tables.exactChars = bound.tables.readingChars - c / 2;
    bound.tables.exactCut = (c & 1) != 0;
}

// Returns row (i, c) of the table rows (bound.ends.accepts or bound.ends.fails).
std::uint64_t* endsRow(std::uint64_t* rows, std::size_t i, std::size_t c) {
    return rows + (i * bound.ends.cuts + c) * bound.tables.exactRowWords;
}

bool hasBit(const std::uint64_t* row, std::size_t b) { return (row[b / 64] >> (b % 64) & 1) != 0; }
void setBit(std::uint64_t* row, std::size_t b) { row[b / 64] |= std::uint64_t{1} << (b % 64); }

// Adds to row i what the tails from row j give that are cut past the piece [p, end) (whole characters).
void endsCutPastPiece(std::size_t i, const char* p, const char* end, std::size_t j) {
    for (std::uint64_t cuts = bound.ends.present[j]; cuts != 0; cuts &= cuts - 1) {
        const auto c = static_cast<std::size_t>(__builtin_ctzll(cuts));
        setCut(c);
        const std::uint64_t* from = endsRow(bound.ends.accepts, j, c);
        const std::uint64_t* fromFails = endsRow(bound.ends.fails, j, c);
        std::uint64_t* row = endsRow(bound.ends.accepts, i, c);
        std::uint64_t* rowFails = endsRow(bound.ends.fails, i, c);
        for (std::size_t e = 0; e < bound.tables.exactStates; ++e) {
            const int t = exactStepText(static_cast<int>(e), p, end);
            if (t == kExactFailed || hasBit(fromFails, static_cast<std::size_t>(t))) setBit(rowFails, e);
            if (t != kExactFailed && hasBit(from, static_cast<std::size_t>(t))) setBit(row, e);
        }
        bound.ends.present[i] |= std::uint64_t{1} << c;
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
        setBit(bound.ends.walks + i * bound.ends.walkWords, static_cast<std::size_t>(v));
        return;
    }
    if (endWalkStep(v, starts[q - 1]) == kEndFailed) {
        bound.ends.failing[i] = 1;
        return;
    }
    // Stopped at the character starts[q - 1]: the cut follows it.
    const std::size_t c = cutOfEndWalk(v);
    setCut(c);
    const char* cutAt = starts[q - 1] + wholeCharLength(starts[q - 1]);
    std::uint64_t* row = endsRow(bound.ends.accepts, i, c);
    std::uint64_t* rowFails = endsRow(bound.ends.fails, i, c);
    for (std::size_t e = 0; e < bound.tables.exactStates; ++e) {
        const int t = exactStepText(static_cast<int>(e), p, cutAt);
        const int passes = t == kExactFailed ? 0 : exactPasses(t);
        if (passes != 0) setBit(row, e);
        if (passes == 0) setBit(rowFails, e);
    }
    bound.ends.present[i] |= std::uint64_t{1} << c;
}

// Adds to row i what some tail made of the piece [p, end) (whole characters) and a tail from row j gives.
void endsOverPiece(std::size_t i, const char* p, const char* end, std::size_t j) {
    bound.ends.failing[i] = static_cast<std::uint8_t>(bound.ends.failing[i] | bound.ends.failing[j]);
    endsCutPastPiece(i, p, end, j);
    // The walk from the end over the piece, after a whole tail from j.
    const std::size_t most = static_cast<std::size_t>(end - p);
    auto* starts = reinterpret_cast<const char**>(reserveWork(bound.work.pieceWork, (most + 1) * sizeof(const char*)));
    std::size_t count = 0;
    for (const char* q = p; q < end; q += wholeCharLength(q)) starts[count++] = q;
    const std::uint64_t* walks = bound.ends.walks + j * bound.ends.walkWords;
    for (std::size_t w = 0; w < bound.ends.walkWords * 64; ++w)
        if (hasBit(walks, w)) endWalkOverPiece(i, starts, count, static_cast<int>(w));
}

}  // namespace

bool prepareEnds(std::string_view notation, const std::size_t* at, std::size_t boundaries) {
    const std::size_t n = notation.size();
    const std::size_t m = bound.tables.readingChars;
    if (m == 0 || m > kMostCutReadingChars || n == 0) return false;
    std::size_t untouched = 0;
    if (!findMarksAndUntouched(notation, at, boundaries, &untouched)) return false;
    bound.ends.cuts = 2 * (m + 1);
    const std::size_t rows = bound.tables.rows;
    if (!setUpExactStates(m, rows * bound.ends.cuts)) return false;
    bound.ends.walkWords = (4 * m + 6) / 64 + 1;
    const std::size_t acceptBytes = rows * bound.ends.cuts * bound.tables.exactRowWords * sizeof(std::uint64_t);
    bound.ends.accepts = reinterpret_cast<std::uint64_t*>(reserveWork(bound.work.endsAcceptWork, acceptBytes));
    std::memset(bound.ends.accepts, 0, acceptBytes);
    bound.ends.fails = reinterpret_cast<std::uint64_t*>(reserveWork(bound.work.endsFailsWork, acceptBytes));
    std::memset(bound.ends.fails, 0, acceptBytes);
    bound.ends.present =
        reinterpret_cast<std::uint64_t*>(reserveWork(bound.work.endsPresentWork, rows * sizeof(std::uint64_t)));
    std::memset(bound.ends.present, 0, rows * sizeof(std::uint64_t));
    const std::size_t walkBytes = rows * bound.ends.walkWords * sizeof(std::uint64_t);
    bound.ends.walks = reinterpret_cast<std::uint64_t*>(reserveWork(bound.work.endsWalkWork, walkBytes));
    std::memset(bound.ends.walks, 0, walkBytes);
    bound.ends.failing = reinterpret_cast<std::uint8_t*>(reserveWork(bound.work.endsFailWork, rows));
    std::memset(bound.ends.failing, 0, rows);
    // At the end of a variant the walk from the end has matched nothing yet.
    setBit(bound.ends.walks + n * bound.ends.walkWords, 2 * 1);
    for (std::size_t b = boundaries; b-- > 0;) {
        const std::size_t i = at[b];
        for (int kind = 0; kind < (hasKinds(i) ? kRowKinds : 1); ++kind)
            visitPieces(notation, i, kind,
                        [&](const Piece& piece) { endsOverPiece(rowOf(i, kind), piece.begin, piece.end, piece.next); });
    }
    return true;
}

namespace {

// Returns true when the first walk over the bytes [text, end) from the start could still go on
// after them.
bool firstWalkGoesOn(const char* text, const char* end) {
    setCut(0);
    const int e = exactStepText(exactState(ExactFirstWalk, 0), text, end);
    if (e == kExactFailed) return false;
    const auto mode = static_cast<int>(static_cast<std::size_t>(e) / bound.tables.exactStride);
    return static_cast<std::size_t>(e) < exactRunsFrom() && (mode == ExactFirstWalk || mode == ExactFirstWalkRun);
}

// Returns true when a tail from origin cut inside it tells the answer to the question about text
// (scan bytes before the tail).
bool cutTailsAnswer(const char* text, std::size_t scan, std::size_t origin, bool passes) {
    for (std::uint64_t cuts = bound.ends.present[origin]; cuts != 0; cuts &= cuts - 1) {
        const auto c = static_cast<std::size_t>(__builtin_ctzll(cuts));
        setCut(c);
        const int e = exactStepText(exactState(ExactFirstWalk, 0), text, text + scan);
        if (e == kExactFailed) {
            if (!passes) return true;
            continue;
        }
        if (hasBit(endsRow(passes ? bound.ends.accepts : bound.ends.fails, origin, c), static_cast<std::size_t>(e)))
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

}  // namespace

bool endsAnswer(const char* text, std::size_t scan, std::size_t origin, EndsQuestion question) {
    const bool passes = question == EndsQuestion::SomePasses;
    if (cutTailsAnswer(text, scan, origin, passes)) return true;
    // Tails that fail the walk from the end fail the matcher, unless the first walk reaches them.
    if (bound.ends.failing[origin] != 0 && firstWalkGoesOn(text, text + scan) == passes) return true;
    // Tails the walk from the end goes over whole: it goes on over the text before them.
    const std::uint64_t* walks = bound.ends.walks + origin * bound.ends.walkWords;
    auto* starts = reinterpret_cast<const char**>(reserveWork(bound.work.pieceWork, (scan + 1) * sizeof(const char*)));
    std::size_t count = 0;
    for (const char* q = text; q < text + scan; q += wholeCharLength(q)) starts[count++] = q;
    for (std::size_t w = 0; w < bound.ends.walkWords * 64; ++w)
        if (hasBit(walks, w) && wholeTailAnswers(text, starts, count, static_cast<int>(w), passes)) return true;
    return false;
}

}  // namespace kanvet::variant_bound
