// The reading/notation matcher: the prefix and suffix walks, the middle stage and their driver.
#include "match/matcher.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "text/lists.h"
#include "match/char_walk.h"
#include "support/flags.h"
#include "support/pair_scan.h"

namespace kanvet {

using charwalk::CharRef;
using charwalk::MixedWalk;
using charwalk::PairWalk;
using charwalk::sameChar;

namespace {

// Returns true when the notation character is ignored as a [読み飛ばし] character under -P.
bool isSkipped(CharRef c) { return optionFlag(FlagSkipChars) != 0 && isSkipChar(c.p); }

// The matcher classes of the double-byte codes of every lead byte, made again when a walk of pairs
// starts after the [特殊平仮名] list or -N changed: a class then costs one look-up instead of the
// class tables, the list and the flag.
struct PairClassTable {
    std::uint64_t stamp = 0;  // what the classes were made for; 0: not made
    // matchClassOf<PairWalk> of every code whose first byte is a lead byte (kClassBits), with the
    // marks of the classes the middle stage looks for in the reading as they are, at the pair's
    // two bytes read as one number of the machine (pairIndex), a column per lead byte.
    std::uint8_t classes[256 * 256] = {};
    // Whether no pair of pair_scan::KanjiPairs carries the mark of the kana (kanjiPassed), or the
    // mark of what -K finds as it is (kanjiPassedStrict).
    bool kanjiPassed = false;
    bool kanjiPassedStrict = false;
};
constexpr std::uint8_t kClassBits = 0x0F;
constexpr std::uint8_t kKanaMark = 0x10;    // Hiragana: always to be found as it is
constexpr std::uint8_t kStrictMark = 0x20;  // to be found as it is under -K (Hiragana too)
static_assert(Hiragana <= kClassBits && WideSymbol <= kClassBits && Kanji <= kClassBits && OtherByte <= kClassBits,
              "a class does not fit the bits of the table");
PairClassTable pairClasses;

// Returns the stamp of the present [特殊平仮名] list and -N: it changes whenever a class of the
// table may, and stays while the list stays (an input after input that empties an empty list).
std::uint64_t pairClassStamp() {
    return (specialHiraganaRevision() << 1 | (optionFlag(FlagArabicAsKanji) != 0 ? 1u : 0u)) + 1;
}

// Returns the byte of the table for a code of class k that is not listed.
std::uint8_t classByte(CharClass k, bool digitsAsKanji) {
    const CharClass seen = k == WideDigit && digitsAsKanji ? Kanji : k;
    std::uint8_t marks = 0;
    if (seen == Hiragana) marks = kKanaMark | kStrictMark;
    if (seen == WideLetter || seen == WideDigit || seen == Katakana || seen == WideSymbol) marks = kStrictMark;
    return static_cast<std::uint8_t>(seen | marks);
}

// Returns the index in the table of the pair lead trail: its two bytes read as one number, as
// pairClassByte reads them from a text in one load.
constexpr unsigned pairIndex(unsigned lead, unsigned trail) {
    return std::endian::native == std::endian::little ? trail << 8 | lead : lead << 8 | trail;
}

// Makes the classes of the table for the stamp, a column per lead byte: the class its lead byte's
// table gives (a full-width digit a kanji under -N), then the listed codes made kana.
[[gnu::noinline]] void makePairClasses(std::uint64_t stamp) {
    const bool digitsAsKanji = optionFlag(FlagArabicAsKanji) != 0;
    for (unsigned lead = 0; lead < 256; ++lead) {
        if (!isLeadByte(static_cast<unsigned char>(lead))) continue;
        const CharClass uniform = sjis_tables::kLeadClass[lead];
        if (uniform != sjis_tables::kMixedLead) {
            const std::uint8_t byte = classByte(uniform, digitsAsKanji);
            for (unsigned trail = 0; trail < 256; ++trail) pairClasses.classes[pairIndex(lead, trail)] = byte;
        } else {
            const auto& mixed = sjis_tables::kMixedClass[sjis_tables::kMixedIndex[lead]];
            for (unsigned trail = 0; trail < 256; ++trail)
                pairClasses.classes[pairIndex(lead, trail)] = classByte(mixed[trail], digitsAsKanji);
        }
        for (unsigned byte = 0; byte < 32; ++byte)
            for (unsigned bits = specialHiraganaBits[lead << 5 | byte]; bits != 0; bits &= bits - 1)
                pairClasses.classes[pairIndex(lead, byte * 8 + static_cast<unsigned>(__builtin_ctz(bits)))] =
                    classByte(Hiragana, false);
    }
    unsigned kanjiMarks = 0;
    for (unsigned lead = 0x88; lead <= 0xEA; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
            if (pair_scan::KanjiPairs::has(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)))
                kanjiMarks |= pairClasses.classes[pairIndex(lead, trail)];
    pairClasses.kanjiPassed = (kanjiMarks & kKanaMark) == 0;
    pairClasses.kanjiPassedStrict = (kanjiMarks & kStrictMark) == 0;
    pairClasses.stamp = stamp;
}

// Returns the byte of the table for the pair at p (whose first byte is a lead byte), read as one
// load of two bytes.
[[gnu::always_inline]] inline std::uint8_t pairClassByte(const char* p) {
    std::uint16_t pair = 0;
    std::memcpy(&pair, p, 2);
    return pairClasses.classes[pair];
}

// Returns the class under which the matcher sees the character c as Walk walks it; a pair of
// PairWalk (whose first byte is a lead byte) from the table, made for the present list and flag.
template <typename Walk>
[[gnu::always_inline]] inline CharClass classInMatch(CharRef c) {
    if constexpr (std::is_same_v<Walk, PairWalk>) {
        return static_cast<CharClass>(pairClassByte(c.p) & kClassBits);
    } else {
        return matchClassOf<Walk>(c);
    }
}

// Returns the length of the kana run that starts at the cursor, in the cursor's direction.
template <typename Walk, typename Cursor>
long runLength(Cursor c) {
    long n = 0;
    for (; !c.done() && classInMatch<Walk>(c.current()) == Hiragana; c.step()) ++n;
    return n;
}

// Returns true when the next n characters of a and b are equal, moving both past them; false
// (cursors undefined) when one differs or a text ends first.
template <typename Cursor>
bool consumeEqual(Cursor& a, Cursor& b, long n) {
    for (long i = 0; i < n; ++i) {
        if (a.done() || b.done() || !sameChar(a.current(), b.current())) return false;
        a.step();
        b.step();
    }
    return true;
}

// Returns false only when a kana run fails to match whole; otherwise stops at the first
// characters that differ (or when the notation is used up) and answers true.
template <typename Walk, typename Cursor>
bool literalWalk(Cursor& r, Cursor& n) {
    while (!n.done()) {
        CharRef nc = n.current();
        if (r.done() || !sameChar(r.current(), nc)) {
            if (isSkipped(nc)) {
                n.step();
                continue;
            }
            return true;
        }
        long run = runLength<Walk>(n);
        if (!consumeEqual(r, n, run >= 2 ? run : 1)) return false;
    }
    return true;
}

// Returns false only when a kana run fails to match whole; walks both stretches from their
// begin (Forward) or from their end (Backward) and moves that edge past what matched.
template <typename Walk>
bool literalStage(TextRange& reading, TextRange& notation, WalkDirection direction) {
    if (direction == WalkDirection::Forward) {
        typename Walk::Forward r{reading.begin, reading.end}, n{notation.begin, notation.end};
        bool ok = literalWalk<Walk>(r, n);
        reading.begin = r.pos;
        notation.begin = n.pos;
        return ok;
    }
    auto r = Walk::Backward::at(reading.begin, reading.end);
    auto n = Walk::Backward::at(notation.begin, notation.end);
    bool ok = literalWalk<Walk>(r, n);
    reading.end = r.pos;
    notation.end = n.pos;
    return ok;
}

// Returns the first character position in the reading stretch whose character equals c, or nullptr.
template <typename Walk>
const char* findChar(TextRange reading, CharRef c) {
    for (const char* q = reading.begin; q < reading.end; q += Walk::lengthAt(q, reading.end))
        if (sameChar({q, Walk::lengthAt(q, reading.end)}, c)) return q;
    return nullptr;
}

// Returns the first character position of the reading stretch at which the kana run starting
// at run.begin occurs whole, or nullptr.
template <typename Walk>
const char* findRun(TextRange reading, TextRange run) {
    long length = runLength<Walk>(typename Walk::Forward{run.begin, run.end});
    for (const char* q = reading.begin; q < reading.end; q += Walk::lengthAt(q, reading.end)) {
        typename Walk::Forward r{q, reading.end}, n{run.begin, run.end};
        if (consumeEqual(r, n, length)) return q;
    }
    return nullptr;
}

enum class MiddleOutcome { Match, Mismatch, Continue };

// Returns the outcome of the middle stage. On Continue the first literal character was found
// and the two stretches are narrowed to where the match goes on: reading from the occurrence,
// notation from the literal character, each to its end.
template <typename Walk>
MiddleOutcome middleStep(TextRange& reading, TextRange& notation) {
    std::optional<CharClass> previous;
    const char* r = reading.begin;
    for (typename Walk::Forward n{notation.begin, notation.end}; !n.done(); n.step()) {
        CharRef c = n.current();
        if (isSkipped(c)) continue;
        // A [特殊漢字] mark between two kanji belongs to the kanji run. The mark must have a
        // next character inside the middle part: past its end lies the consumed suffix.
        if (optionFlag(FlagJoinSpecialKanji) != 0 && c.p + c.len < notation.end && isJoiningKanjiMark(previous, c.p))
            continue;
        CharClass k = classInMatch<Walk>(c);
        if (isWildcardClass(k)) {
            previous = k;
            continue;
        }
        // Passed characters before the literal stand for at least one reading character.
        const char* start = r;
        if (previous && start < reading.end) start += Walk::lengthAt(start, reading.end);
        TextRange rest{start, reading.end};
        const char* q = k == Hiragana ? findRun<Walk>(rest, {c.p, notation.end}) : findChar<Walk>(rest, c);
        if (q == nullptr) return MiddleOutcome::Mismatch;
        reading.begin = q;
        notation.begin = c.p;
        return MiddleOutcome::Continue;
    }
    return MiddleOutcome::Match;
}

// Returns true when the stretch holds no character.
bool isEmpty(TextRange t) { return t.begin == t.end; }

// Returns true when the notation stretch can be read as the reading stretch.
template <typename Walk>
bool matchRange(TextRange reading, TextRange notation) {
    // Each middle stage either decides or hands on stretches whose notation starts with a
    // literal character found in the reading; the next prefix stage consumes it, so the
    // notation shrinks on every round.
    for (;;) {
        if (!literalStage<Walk>(reading, notation, WalkDirection::Forward)) return false;
        if (isEmpty(reading) || isEmpty(notation)) return isEmpty(reading) && isEmpty(notation);
        if (!literalStage<Walk>(reading, notation, WalkDirection::Backward)) return false;
        if (isEmpty(reading) || isEmpty(notation)) return isEmpty(reading) && isEmpty(notation);
        switch (middleStep<Walk>(reading, notation)) {
        case MiddleOutcome::Match:
            return true;
        case MiddleOutcome::Mismatch:
            return false;
        case MiddleOutcome::Continue:
            break;
        }
    }
}

// ---- The walk of two-byte texts, pair by pair without cursors ----
//
// Without -P and -G the stages over texts of double-byte characters reduce to comparisons of
// pairs and a few class look-ups. The literal stage from either end consumes the characters the
// two texts have in common there, and fails only when a kana run of the notation that it starts
// to consume reaches past them: every run it meets begins right after a character it has
// consumed whole, so it fails exactly when the last common character and the first different one
// of the notation are both kana.

// Returns true when the pairs at a and b are equal.
[[gnu::always_inline]] inline bool samePair(const char* a, const char* b) {
    std::uint16_t x = 0, y = 0;
    std::memcpy(&x, a, 2);
    std::memcpy(&y, b, 2);
    return x == y;
}

// Returns true when the pair at p is of class Hiragana.
inline bool kanaPairAt(const char* p) { return (pairClassByte(p) & kKanaMark) != 0; }

// Returns the byte length of the run of kana pairs that starts at p, up to end.
inline std::size_t kanaRunBytes(const char* p, const char* end) {
    const char* q = p;
    while (q < end && kanaPairAt(q)) q += 2;
    return static_cast<std::size_t>(q - p);
}

// Returns the first pair position of [from, end) where the bytes [run, run + length) stand whole
// (length even, at least 2), or nullptr.
inline const char* findPairs(const char* from, const char* end, const char* run, std::size_t length) {
    for (const char* q = from; q < end && static_cast<std::size_t>(end - q) >= length; q += 2) {
        std::size_t at = 0;
        while (at < length && samePair(q + at, run + at)) at += 2;
        if (at == length) return q;
    }
    return nullptr;
}

// The stretches of a walk of pairs: reading [rb, re), notation [nb, ne).
struct PairStretches {
    const char* rb;
    const char* re;
    const char* nb;
    const char* ne;
};

// Takes the pairs both stretches begin with; returns false when a kana run is cut there.
[[gnu::always_inline]] inline bool takeCommonFront(PairStretches& t) {
    const char* r = t.rb;
    const char* n = t.nb;
    while (r < t.re && n < t.ne && samePair(r, n)) {
        r += 2;
        n += 2;
    }
    if (n != t.nb && n < t.ne && kanaPairAt(n - 2) && kanaPairAt(n)) return false;
    t.rb = r;
    t.nb = n;
    return true;
}

// Takes the pairs both stretches end with; returns false when a kana run is cut there.
[[gnu::always_inline]] inline bool takeCommonBack(PairStretches& t) {
    const char* r = t.re;
    const char* n = t.ne;
    while (r > t.rb && n > t.nb && samePair(r - 2, n - 2)) {
        r -= 2;
        n -= 2;
    }
    if (n != t.ne && n > t.nb && kanaPairAt(n) && kanaPairAt(n - 2)) return false;
    t.re = r;
    t.ne = n;
    return true;
}

// Returns the outcome of the middle stage: passed characters up to the first literal one (one
// that carries the mark literal), which is searched in the reading (a kana with the run it
// starts), after at least one reading character for the passed ones. On Continue the stretches
// go on from where it was found.
[[gnu::always_inline]] inline MiddleOutcome pairMiddle(PairStretches& t, std::uint8_t literal) {
    const char* c = t.nb;
    while (c < t.ne && (pairClassByte(c) & literal) == 0) c += 2;
    if (c == t.ne) return MiddleOutcome::Match;
    const char* from = c != t.nb ? t.rb + 2 : t.rb;
    const std::size_t length = kanaPairAt(c) ? kanaRunBytes(c, t.ne) : 2;
    const char* q = findPairs(from, t.re, c, length);
    if (q == nullptr) return MiddleOutcome::Mismatch;
    t.rb = q;
    t.nb = c;
    return MiddleOutcome::Continue;
}

// Returns true when a stretch is empty; then *answer is whether both are.
[[gnu::always_inline]] inline bool pairWalkEnds(const PairStretches& t, bool* answer) {
    if (t.rb != t.re && t.nb != t.ne) return false;
    *answer = t.rb == t.re && t.nb == t.ne;
    return true;
}

// Returns matchRange<PairWalk> without -P and -G; literal is the mark of the table that the
// classes to be found in the reading as they are carry.
bool matchPairs(TextRange reading, TextRange notation, std::uint8_t literal) {
    PairStretches t{reading.begin, reading.end, notation.begin, notation.end};
    for (;;) {
        bool answer = false;
        if (!takeCommonFront(t)) return false;
        if (pairWalkEnds(t, &answer)) return answer;
        if (!takeCommonBack(t)) return false;
        if (pairWalkEnds(t, &answer)) return answer;
        const MiddleOutcome outcome = pairMiddle(t, literal);
        if (outcome != MiddleOutcome::Continue) return outcome == MiddleOutcome::Match;
    }
}

}  // namespace

bool matchLiteral(TextRange& reading, TextRange& notation, WalkDirection direction) {
    return literalStage<MixedWalk>(reading, notation, direction);
}

long kanaRunLength(TextRange text, WalkDirection direction) {
    if (direction == WalkDirection::Forward) return runLength<MixedWalk>(MixedWalk::Forward{text.begin, text.end});
    return runLength<MixedWalk>(MixedWalk::Backward::at(text.begin, text.end));
}

const char* findKanaRun(TextRange reading, TextRange run) { return findRun<MixedWalk>(reading, run); }

bool matchReadingRange(TextRange reading, TextRange notation) { return matchRange<MixedWalk>(reading, notation); }

bool matchDoubleByteRange(TextRange reading, TextRange notation) {
    const std::uint64_t stamp = pairClassStamp();
    if (stamp != pairClasses.stamp) makePairClasses(stamp);
    if (optionFlag(FlagSkipChars) != 0 || optionFlag(FlagJoinSpecialKanji) != 0)
        return matchRange<PairWalk>(reading, notation);
    return matchPairs(reading, notation, optionFlag(FlagStrictSymbols) != 0 ? kStrictMark : kKanaMark);
}

bool matchDoubleByteRangeSlowly(TextRange reading, TextRange notation) {
    const std::uint64_t stamp = pairClassStamp();
    if (stamp != pairClasses.stamp) makePairClasses(stamp);
    return matchRange<PairWalk>(reading, notation);
}

CharClass pairMatchClass(SjisChar code) {
    const char pair[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    // The pair walk meets only codes whose first byte is a lead byte; any other is classed directly.
    if (!isLeadByte(static_cast<unsigned char>(pair[0]))) return matchClassOf<PairWalk>({pair, 2});
    const std::uint64_t stamp = pairClassStamp();
    if (stamp != pairClasses.stamp) makePairClasses(stamp);
    return classInMatch<PairWalk>({pair, 2});
}

bool kanjiNotationsPassWhole() {
    const std::uint64_t stamp = pairClassStamp();
    if (stamp != pairClasses.stamp) makePairClasses(stamp);
    if (optionFlag(FlagSkipChars) != 0 || optionFlag(FlagJoinSpecialKanji) != 0) return false;
    return optionFlag(FlagStrictSymbols) != 0 ? pairClasses.kanjiPassedStrict : pairClasses.kanjiPassed;
}

void resetMatcherState() { pairClasses.stamp = 0; }

bool matchMiddle(TextRange reading, TextRange notation) {
    MiddleOutcome outcome = middleStep<MixedWalk>(reading, notation);
    if (outcome != MiddleOutcome::Continue) return outcome == MiddleOutcome::Match;
    return matchReadingRange(reading, notation);
}

bool matchReading(const char* reading, const char* notation) {
    return matchReadingRange({reading, reading + std::strlen(reading)}, {notation, notation + std::strlen(notation)});
}

}  // namespace kanvet
