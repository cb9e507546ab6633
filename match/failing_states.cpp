// The failing states of the substitution search: the state of a node, and the set of states whose
// subtrees failed.
#include "match/failing_states.h"

#include <cstring>
#include <new>
#include <optional>

#include "match/char_walk.h"
#include "match/matcher.h"
#include "match/pair_check.h"
#include "support/flags.h"
#include "support/memory.h"
#include "support/sjis.h"
#include "support/work_buffer.h"
#include "text/dashes.h"
#include "text/lists.h"

namespace kanvet {

using charwalk::CharRef;
using charwalk::lengthAt;
using charwalk::MixedWalk;
using charwalk::sameChar;

namespace {

// What the state keeps of the text before the scan position.
enum StateForm : unsigned char {
    WholeText = 0,      // the whole text
    FromWalk = 1,       // where the walk from the start stands in the reading, and the text from there on
    MatcherFails = 2,   // every variant below fails the matcher: only the dash rule's state and the last character
    FromMiddle = 3,     // what the later stages make of the text after the walk from the start stopped, and the rest
    InWalkRun = 4,      // where the walk from the start stands inside a kana run it matched so far, and the rest
};

// One remembered state: the hash and place of its key, and the codes its subtree listed.
struct FailedSlot {
    std::uint64_t hash;
    std::size_t offset;
    std::size_t length;
    std::uint16_t codes[2];
    std::uint16_t count;
    bool used;
};

// A state whose subtree is being tried, and how many codes were listed before it.
struct HeldState {
    FailingState state;
    std::uint16_t listed;
};

// A text before a scan position and its origin (in the keys, the origin's 8 bytes first), and its state.
struct TextSlot {
    std::uint64_t hash = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
    FailingState state;
    bool used = false;
};

// What the middle stage makes of a text from where the walk from the start stopped (see
// appendMiddleState), laid out at offset in the middle summaries: its key (the reading's place,
// the length of the text it reads, whether a mark that ends that text stands before a kanji, and
// the text), then its summary.
struct MiddleSlot {
    std::uint64_t hash = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
    std::size_t summaryLength = 0;
    unsigned char outcome = 0;
    bool somePass = false;  // some place of the reading's end lets the middle stage reach the text's end
    bool used = false;
};

// Bytes laid out one after the other, kept for one search.
struct ByteArena {
    char* bytes = nullptr;
    std::size_t used = 0;
    std::size_t room = 0;
};

// The states of the current search.
struct FailingStates {
    const char* reading = nullptr;
    std::size_t readingBytes = 0;
    ByteArena keys;  // every key made in this search, one after the other
    FailedSlot* slots = nullptr;  // open addressing, at most half full
    std::size_t capacity = 0;     // a power of two, or 0
    std::size_t count = 0;
    // The state made for each text and origin asked about, so that a text met again (many
    // variants share their text before the scan position) is not read again.
    TextSlot* texts = nullptr;  // open addressing, at most half full
    std::size_t textCapacity = 0;
    std::size_t textCount = 0;
    // The middle stage's summaries, by the text after the walk from the start stopped: many texts
    // differ only in what that walk passed over.
    ByteArena middleBytes;
    MiddleSlot* middles = nullptr;  // open addressing, at most half full
    std::size_t middleCapacity = 0;
    std::size_t middleCount = 0;
    // The states whose subtrees are being tried, innermost last.
    HeldState* held = nullptr;
    std::size_t heldCount = 0;
    std::size_t heldRoom = 0;
};
FailingStates states;

// The most states one search remembers: past them it goes on without remembering more.
constexpr std::size_t kMostStates = std::size_t{1} << 20;

// Appends n bytes to the arena.
void appendBytes(ByteArena& arena, const void* bytes, std::size_t n) {
    if (arena.used + n > arena.room) {
        std::size_t room = arena.room == 0 ? 4096 : arena.room * 2;
        while (room < arena.used + n) room *= 2;
        arena.bytes = static_cast<char*>(checkedRealloc(arena.bytes, room));
        arena.room = room;
    }
    std::memcpy(arena.bytes + arena.used, bytes, n);
    arena.used += n;
}

// Appends n bytes to the keys.
void appendKey(const void* bytes, std::size_t n) { appendBytes(states.keys, bytes, n); }

// Returns the slot of a key laid out at offset in bytes, in an open-addressing table that is
// grown to stay at most half full: the one holding it, or the empty slot where it belongs; nullptr
// when the table holds as many keys as a search keeps.
template <typename Slot>
Slot* findKeyedSlot(Slot*& slots, std::size_t& capacity, std::size_t count, const char* bytes,
                    std::uint64_t hash, std::size_t offset, std::size_t length) {
    if (count >= kMostStates) return nullptr;
    if (2 * (count + 1) > capacity) {
        Slot* old = slots;
        const std::size_t oldCapacity = capacity;
        capacity = oldCapacity == 0 ? 1024 : oldCapacity * 2;
        slots = static_cast<Slot*>(checkedMalloc(capacity * sizeof(Slot)));
        for (std::size_t i = 0; i < capacity; ++i) new (&slots[i]) Slot{};
        for (std::size_t i = 0; i < oldCapacity; ++i) {
            if (!old[i].used) continue;
            std::size_t k = old[i].hash & (capacity - 1);
            while (slots[k].used) k = (k + 1) & (capacity - 1);
            slots[k] = old[i];
        }
        freeIfSet(old);
    }
    const std::size_t mask = capacity - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots[i];
        if (!slot.used) return &slot;
        if (slot.hash == hash && slot.length == length && std::memcmp(bytes + slot.offset, bytes + offset, length) == 0)
            return &slot;
    }
}

// Returns the hash of the bytes [p, p + n), eight at a time (the tables compare whole keys; the
// hash only spreads them).
std::uint64_t hashBytes(const char* p, std::size_t n) {
    std::uint64_t h = 0xCBF29CE484222325u ^ n;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + i, 8);
        h = (h ^ word) * 0x100000001B3u;
        h ^= h >> 29;
    }
    std::uint64_t last = 0;
    for (unsigned shift = 0; i < n; ++i, shift += 8) last |= std::uint64_t{static_cast<unsigned char>(p[i])} << shift;
    h = (h ^ last) * 0xFF51AFD7ED558CCDu;
    return h ^ (h >> 32);
}

// Where the matcher's walk from the start stands after the stable part of a text.
struct StartWalk {
    std::size_t at;         // byte of the text at which it stands
    std::size_t readingAt;  // byte of the reading at which it stands
    bool fails;             // it failed on a kana run
    bool stopped;           // it stopped at a character that differs from the reading's
};

// Returns true when the matcher passes the character c over as a [読み飛ばし] character.
bool skipped(CharRef c) { return optionFlag(FlagSkipChars) != 0 && isSkipChar(c.p); }

// Follows the matcher's walk from the start (literalWalk) over the text [p, p + n) against the
// reading as far as every later character leaves it unchanged: to the start of the last but one
// character at most, and not into a kana run that may go on past the text. limit: that start.
StartWalk walkStablePart(const char* p, std::size_t n, std::size_t limit) {
    const char* r = states.reading;
    const std::size_t m = states.readingBytes;
    const char* end = p + n;
    std::size_t i = 0, j = 0;
    while (i < limit) {
        const CharRef c{p + i, lengthAt(p + i, end)};
        if (j == m || !sameChar({r + j, lengthAt(r + j, r + m)}, c)) {
            if (skipped(c)) {
                i += static_cast<std::size_t>(c.len);
                continue;
            }
            return {i, j, false, true};
        }
        // A kana run is matched whole; one that reaches past the limit may go on in the tail.
        std::size_t e = i;
        long run = 0;
        while (e < n && matchClassOf<MixedWalk>({p + e, lengthAt(p + e, end)}) == Hiragana) {
            e += static_cast<std::size_t>(lengthAt(p + e, end));
            ++run;
        }
        if (run < 2) e = i + static_cast<std::size_t>(c.len);
        if (e > limit) break;
        for (std::size_t q = i; q < e;) {
            const CharRef a{r + j, j < m ? lengthAt(r + j, r + m) : 0};
            const CharRef b{p + q, lengthAt(p + q, end)};
            if (j == m || !sameChar(a, b)) return {i, j, true, false};
            j += static_cast<std::size_t>(a.len);
            q += static_cast<std::size_t>(b.len);
        }
        i = e;
    }
    return {i, j, false, false};
}

// Returns true when the character c stands in the reading.
bool inReading(CharRef c) {
    const char* r = states.reading;
    const std::size_t m = states.readingBytes;
    for (std::size_t j = 0; j < m; j += static_cast<std::size_t>(lengthAt(r + j, r + m)))
        if (sameChar({r + j, lengthAt(r + j, r + m)}, c)) return true;
    return false;
}

// Returns true when the kana run [p + begin, p + end) of a text of n bytes stands nowhere in the reading.
bool runMissing(const char* p, std::size_t n, std::size_t begin, std::size_t end) {
    const char* r = states.reading;
    const std::size_t m = states.readingBytes;
    for (std::size_t j = 0; j < m; j += static_cast<std::size_t>(lengthAt(r + j, r + m))) {
        std::size_t q = begin, k = j;
        while (q < end && k < m && sameChar({r + k, lengthAt(r + k, r + m)}, {p + q, lengthAt(p + q, p + n)})) {
            k += static_cast<std::size_t>(lengthAt(r + k, r + m));
            q += static_cast<std::size_t>(lengthAt(p + q, p + n));
        }
        if (q >= end) return false;
    }
    return true;
}

// Returns true when [p + from, p + limit) holds what fails every text it begins: a literal
// character (no wildcard, no [読み飛ばし] character, no [特殊漢字] mark) that the reading lacks, or
// a kana run (of two or more, without [読み飛ばし] characters or [特殊漢字] marks) that the reading does not hold as
// it stands. No stage of the matcher passes such a character over or finds it in the reading, and
// every stage takes a kana run whole from its first character, which no longer run changes.
bool holdsMissingLiteral(const char* p, std::size_t n, std::size_t from, std::size_t limit) {
    std::size_t runStart = limit, runChars = 0;
    bool runSkips = false;
    for (std::size_t i = from; i < limit;) {
        const CharRef c{p + i, lengthAt(p + i, p + n)};
        const bool kana = matchClassOf<MixedWalk>(c) == Hiragana;
        if (kana) {
            if (runChars++ == 0) runStart = i;
            // A [特殊漢字] mark may be passed over with the kanji before it, whatever class the
            // matcher gives the character after it.
            runSkips = runSkips || skipped(c) ||
                       (optionFlag(FlagJoinSpecialKanji) != 0 && codeInBitset(specialKanjiBits, charAt(c.p)));
        }
        i += static_cast<std::size_t>(c.len);
        // A run ends at a character of another class, or where the stable part ends.
        if (runChars >= 2 && !runSkips && (!kana || i >= limit) && runMissing(p, n, runStart, kana ? i : i - static_cast<std::size_t>(c.len)))
            return true;
        if (!kana) {
            runChars = 0;
            runSkips = false;
        }
        if (isWildcardClass(matchClassOf<MixedWalk>(c)) || skipped(c)) continue;
        if (optionFlag(FlagJoinSpecialKanji) != 0 && codeInBitset(specialKanjiBits, charAt(c.p))) continue;
        if (!inReading(c)) return true;
    }
    return false;
}

// Appends the dash rule's state after [p, p + at) (nothing when the rule is off).
void appendDashState(const char* p, std::size_t at) {
    if (optionFlag(FlagCheckDashes) == 0) return;
    const DashState d = dashStateAfter(DashState{}, p, p + at);
    const char bytes[2] = {static_cast<char>(d.failed), static_cast<char>(d.previous)};
    appendKey(bytes, 2);
}

// Returns the start of the last character of [p, p + n) as the dash rule walks it (n when empty).
std::size_t lastStrictStart(const char* p, std::size_t n) {
    std::size_t last = n;
    for (std::size_t i = 0; i < n; i = static_cast<std::size_t>(advanceStrictChar(p + i) - p)) last = i;
    return last;
}

// Appends the state of the text [p, p + n) whose walk from the start stands at byte at, the reading
// at readingAt: those two and the text from at on. Returns true.
bool appendWalkState(const char* p, std::size_t n, std::size_t at, std::size_t readingAt) {
    const unsigned char form = FromWalk;
    appendKey(&form, 1);
    const auto reading = static_cast<std::uint32_t>(readingAt);
    appendKey(&reading, sizeof reading);
    appendDashState(p, at);
    appendKey(p + at, n - at);
    return true;
}

// The most places of the reading's end a state of the middle stage is kept for (longer readings
// keep the text instead).
constexpr std::size_t kMostReadingEnds = 32;

// Where the matcher's middle stage (and the walks from the start it hands on to) stands at a byte
// of the text, for one place of the reading's end that the walk from the end left.
struct MiddleAt {
    unsigned char kind;    // MiddleFails, MiddleWalks or MiddleSearches
    signed char previous;  // searching: the class of the last wildcard character passed, -1: none
    std::uint32_t readingAt;
};
enum : unsigned char { MiddleFails = 0, MiddleWalks = 1, MiddleSearches = 2 };

// Returns the first character position of the reading in [from, to) that holds c, or to.
std::size_t findInReading(std::size_t from, std::size_t to, CharRef c) {
    const char* r = states.reading;
    for (std::size_t j = from; j < to; j += static_cast<std::size_t>(lengthAt(r + j, r + to)))
        if (sameChar({r + j, lengthAt(r + j, r + to)}, c)) return j;
    return to;
}

// The matcher's place while middleUpTo follows it over a text of n bytes at p, the reading's end at
// rb: the byte of the text and of the reading, whether a walk from the start is under way, and in
// the middle stage the class of the last wildcard character passed (-1: none).
struct MiddlePlace {
    const char* p;
    std::size_t n;
    std::size_t rb;
    std::size_t* reach;  // past every place of the reading asked about (see middleUpTo)
    std::size_t i;
    std::size_t j;
    bool walking;
    int previous;

    // Notes that the reading was asked about at byte at (its character there, or whether it ends).
    void touch(std::size_t at) const {
        const char* r = states.reading;
        const std::size_t bytes = at < rb ? static_cast<std::size_t>(lengthAt(r + at, r + rb)) : 1;
        if (at + bytes > *reach) *reach = at + bytes;
    }
    // Returns true when the reading's character at j is c (the reading not ended there).
    bool readingHas(CharRef c) const {
        touch(j);
        return j < rb && sameChar({states.reading + j, lengthAt(states.reading + j, states.reading + rb)}, c);
    }
    // Returns the character at byte at of the text.
    CharRef charAt(std::size_t at) const { return {p + at, lengthAt(p + at, p + n)}; }
};

// One step of the walk from the start (literalWalk) at the place: a character passed over, matched
// (a kana run whole), or the walk stopped, the middle stage taking over. Returns false when the
// matcher fails: a kana run that does not agree whole, or the reading used up where the walk stops.
bool walkStep(MiddlePlace& w) {
    const CharRef c = w.charAt(w.i);
    if (!w.readingHas(c)) {
        if (skipped(c)) {
            w.i += static_cast<std::size_t>(c.len);
            return true;
        }
        // The walk stops; the walk from the end stops where it stopped before.
        if (w.j == w.rb) return false;
        w.walking = false;
        w.previous = -1;
        return true;
    }
    std::size_t e = w.i;
    long run = 0;
    for (; e < w.n && matchClassOf<MixedWalk>(w.charAt(e)) == Hiragana; ++run) e += static_cast<std::size_t>(w.charAt(e).len);
    if (run < 2) e = w.i + static_cast<std::size_t>(c.len);
    for (std::size_t q = w.i; q < e; q += static_cast<std::size_t>(w.charAt(q).len)) {
        if (!w.readingHas(w.charAt(q))) return false;
        w.j += static_cast<std::size_t>(lengthAt(states.reading + w.j, states.reading + w.rb));
    }
    w.i = e;
    return true;
}

// Returns the bytes of the kana run that begins at byte at of the place's text.
std::size_t kanaRunBytes(const MiddlePlace& w, std::size_t at) {
    std::size_t bytes = 0;
    for (std::size_t q = at; q < w.n && matchClassOf<MixedWalk>(w.charAt(q)) == Hiragana; q += static_cast<std::size_t>(w.charAt(q).len))
        bytes += static_cast<std::size_t>(w.charAt(q).len);
    return bytes;
}

// One character of the middle stage (middleStep) at the place: passed over (a [読み飛ばし]
// character, a [特殊漢字] mark joining kanji, a wildcard), or a literal character (a kana run)
// looked for in the reading, where the walk from the start goes on. Returns false when it is not found.
bool middleCharStep(MiddlePlace& w) {
    const CharRef c = w.charAt(w.i);
    w.i += static_cast<std::size_t>(c.len);
    if (skipped(c)) return true;
    const std::optional<CharClass> before =
        w.previous < 0 ? std::nullopt : std::optional<CharClass>(static_cast<CharClass>(w.previous));
    if (optionFlag(FlagJoinSpecialKanji) != 0 && isJoiningKanjiMark(before, c.p)) return true;
    const CharClass k = matchClassOf<MixedWalk>(c);
    if (isWildcardClass(k)) {
        w.previous = k;
        return true;
    }
    const char* r = states.reading;
    std::size_t start = w.j;
    if (w.previous >= 0) {
        w.touch(start);
        if (start < w.rb) start += static_cast<std::size_t>(lengthAt(r + start, r + w.rb));
    }
    std::size_t found = w.rb;
    std::size_t bytes = static_cast<std::size_t>(c.len);
    if (k == Hiragana) {
        const char* q = findKanaRun({r + start, r + w.rb}, {c.p, w.p + w.n});
        if (q != nullptr) found = static_cast<std::size_t>(q - r);
        bytes = kanaRunBytes(w, w.i - static_cast<std::size_t>(c.len));
    } else {
        found = findInReading(start, w.rb, c);
    }
    // Every place up to the end of what was found was compared (up to the end, when nothing was).
    if (found >= w.rb) {
        w.touch(w.rb);
        return false;
    }
    if (found + bytes > *w.reach) *w.reach = found + bytes;
    // The walk from the start goes on from the character found.
    w.j = found;
    w.i -= static_cast<std::size_t>(c.len);
    w.walking = true;
    return true;
}

// Follows the matcher over [p + a, p + end) of a text of n bytes after its walk from the start
// stopped at a (the reading at ra) and its walk from the end left the reading's end at rb, the
// notation's past end: the middle stage (matchMiddle) and the walks from the start that it hands
// on to. No kana run crosses end, and the character at end is whole. Moves *reach past every place
// of the reading it asked about: with the reading's end at or past *reach it answers alike.
MiddleAt middleUpTo(const char* p, std::size_t n, std::size_t a, std::size_t end, std::size_t ra, std::size_t rb,
                    std::size_t* reach) {
    const MiddleAt fails{MiddleFails, -1, 0};
    MiddlePlace w{p, n, rb, reach, a, ra, false, -1};
    w.touch(ra);
    if (ra == rb) return fails;
    while (w.i < end)
        if (!(w.walking ? walkStep(w) : middleCharStep(w))) return fails;
    return {w.walking ? MiddleWalks : MiddleSearches, static_cast<signed char>(w.walking ? -1 : w.previous),
            static_cast<std::uint32_t>(w.j)};
}

// Returns, as a bit per place ends[k] of the reading (count of them, character places one after
// the other, the last the reading's end), the places from which the characters [p + from, p + n)
// of a text of n bytes may stand in the reading one after the other, where the walk from the end
// passes [読み飛ばし] characters over. For each place it follows the places the characters so far
// may have brought the walk to, as bits by place.
std::uint64_t placesHolding(const char* p, std::size_t n, std::size_t from, const std::size_t* ends,
                            std::size_t count) {
    const char* r = states.reading;
    const std::size_t m = states.readingBytes;
    std::uint64_t places[kMostReadingEnds];
    std::uint64_t alive = 0;
    for (std::size_t k = 0; k < count; ++k) {
        places[k] = std::uint64_t{1} << k;
        alive |= places[k];
    }
    for (std::size_t q = from; q < n && alive != 0;) {
        const CharRef c{p + q, lengthAt(p + q, p + n)};
        q += static_cast<std::size_t>(c.len);
        // The places (not the reading's end) whose character is c.
        std::uint64_t same = 0;
        for (std::size_t j = 0; j + 1 < count; ++j)
            if (sameChar({r + ends[j], lengthAt(r + ends[j], r + m)}, c)) same |= std::uint64_t{1} << j;
        const bool passedOver = skipped(c);
        for (std::uint64_t w = alive; w != 0; w &= w - 1) {
            const auto k = static_cast<std::size_t>(__builtin_ctzll(w));
            places[k] = (passedOver ? places[k] : 0) | (places[k] & same) << 1;
            if (places[k] == 0) alive &= ~(std::uint64_t{1} << k);
        }
    }
    return alive;
}

// Returns what the matcher answers for a text whose walk from the start stopped at a (the reading
// at ra) and whose walk from the end went over everything from end on and stands there with the
// reading's end at rb, inside a kana run when inRun: the rest of that walk, then the middle stage.
bool passesFromEnd(const char* p, std::size_t a, std::size_t end, std::size_t ra, std::size_t rb, bool inRun) {
    const char* r = states.reading;
    TextRange reading{r + ra, r + rb}, notation{p + a, p + end};
    if (inRun) {
        auto n = charwalk::BackwardCursor::at(notation.begin, notation.end);
        const CharRef c = n.current();
        if (matchClassOf<MixedWalk>(c) == Hiragana) {
            if (ra == rb) return false;
            auto q = charwalk::BackwardCursor::at(reading.begin, reading.end);
            if (!sameChar(q.current(), c)) return false;
        }
    }
    if (!matchLiteral(reading, notation, WalkDirection::Backward)) return false;
    if (reading.begin == reading.end || notation.begin == notation.end)
        return reading.begin == reading.end && notation.begin == notation.end;
    return matchMiddle(reading, notation);
}

// What the middle stage makes of a text after its walk from the start stopped.
enum MiddleOutcome : unsigned char {
    MiddleTooLong = 0,  // the reading left is too long to keep a place per end: the text is kept
    MiddleNonePass = 1, // every variant below fails the matcher
    MiddleSummed = 2,   // the summary tells what the matcher makes of every variant below
};

// The longest summary of the middle stage: its form, the reading's place, a place per end and the answers.
constexpr std::size_t kMostSummaryBytes = 1 + 4 + 6 * kMostReadingEnds + 8;

// The byte a summary keeps for the class of the last wildcard character the middle stage passed:
// the stage asks only whether one was passed (the reading's character after it is taken by it)
// and, where -G joins [特殊漢字] marks to kanji, whether it was a kanji.
constexpr unsigned char kSomeWildcard = 0x7E;
unsigned char previousByte(signed char previous) {
    if (previous < 0) return 0xFF;
    if (optionFlag(FlagJoinSpecialKanji) != 0 && previous == Kanji) return static_cast<unsigned char>(Kanji);
    return kSomeWildcard;
}

// Returns the places of the reading's end from ra on, one per character place, the last the
// reading's end, in ends (*count of them); false when there are more than a summary keeps.
bool readingEndsFrom(std::size_t ra, std::size_t* ends, std::size_t* count) {
    const char* r = states.reading;
    const std::size_t m = states.readingBytes;
    *count = 0;
    for (std::size_t rb = ra; *count < kMostReadingEnds; rb += static_cast<std::size_t>(lengthAt(r + rb, r + m))) {
        ends[(*count)++] = rb;
        if (rb >= m) break;
    }
    return ends[*count - 1] == m;
}

// Returns what the matcher answers for the text [p + a, p + end) after its walk from the start
// stopped at a (the reading at ra) when its walk from the end comes on to end with the reading's end
// at ends[k] (count of them, where the middle stage stands as at[k] tells): bit 2k outside a kana
// run, bit 2k + 1 inside one.
std::uint64_t answersFromEnd(const char* p, std::size_t a, std::size_t end, std::size_t ra, const std::size_t* ends,
                             std::size_t count, const MiddleAt* at) {
    // The walk from the end that comes on to end inside a kana run is told apart only where the
    // text before end ends in a kana.
    const CharRef last = charwalk::BackwardCursor::at(p + a, p + end).current();
    const bool kanaBefore = matchClassOf<MixedWalk>(last) == Hiragana;
    // Where the walk from the end stops at once (the last character is no [読み飛ばし] character
    // and not the reading's last), every later walk from the end stops there too, and the matcher
    // is the middle stage over the whole text: its answer is where that stage stands at end (a walk
    // from the start that used the reading up, or a search past wildcards only). A [特殊漢字] mark
    // as the last character is read as no mark there, so it takes the matcher itself.
    const bool lastIsPlain = !skipped(last) && (optionFlag(FlagJoinSpecialKanji) == 0 ||
                                                !codeInBitset(specialKanjiBits, kanvet::charAt(last.p)));
    const char* r = states.reading;
    std::uint64_t answers = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t rb = ends[k];
        const bool stopsAtOnce =
            lastIsPlain && (rb == ra || !sameChar(charwalk::BackwardCursor::at(r + ra, r + rb).current(), last));
        bool passes = false;
        if (stopsAtOnce) {
            passes = at[k].kind == MiddleSearches || (at[k].kind == MiddleWalks && at[k].readingAt == rb);
        } else {
            passes = passesFromEnd(p, a, end, ra, rb, false);
        }
        if (passes) answers |= std::uint64_t{1} << (2 * k);
        // Inside a kana run the walk from the end takes the last kana only where the reading has it.
        bool inRun = passes;
        if (kanaBefore) inRun = stopsAtOnce ? false : passesFromEnd(p, a, end, ra, rb, true);
        if (inRun) answers |= std::uint64_t{1} << (2 * k + 1);
    }
    return answers;
}

// Sums up what the matcher makes of the text [p + a, p + end) after its walk from the start stopped
// at a (the reading at ra), the text from end on being kept: for every place of the reading's end
// that the walk from the end may leave, where the middle stage stands at end, and what the matcher
// answers when that walk comes on to end, whatever the text from end on (the use of a summary
// keeps only the answers of the places that text lets the walk from the end leave). The bytes
// before a are not read, nor those from end on but for whether the character at end is a kanji
// where a [特殊漢字] mark ends the text read: the summary is one for every text alike in these. Writes the summary to out (*length bytes) when it returns MiddleSummed; *somePass: some
// place of the reading's end lets the middle stage reach end.
MiddleOutcome summariseMiddle(const char* p, std::size_t a, std::size_t end, std::size_t ra, unsigned char* out,
                              std::size_t* length, bool* somePass) {
    std::size_t ends[kMostReadingEnds];
    std::size_t count = 0;
    if (!readingEndsFrom(ra, ends, &count)) return MiddleTooLong;
    // Where the middle stage fails with the reading's end at rb, it fails with every end before rb:
    // it finds the same characters there as long as they lie before that end.
    MiddleAt at[kMostReadingEnds];
    *somePass = false;
    std::size_t failsBelow = 0;
    // It reads the reading only so far: with the reading's end past that, it stands alike.
    std::size_t reach = 0;
    for (std::size_t k = count; k-- > 0;) {
        if (k + 1 < count && ends[k] >= reach) {
            at[k] = at[k + 1];
        } else {
            reach = 0;
            at[k] = middleUpTo(p, end, a, end, ra, ends[k], &reach);
        }
        if (at[k].kind == MiddleFails) {
            failsBelow = k;
            break;
        }
        *somePass = true;
    }
    for (std::size_t k = 0; k < failsBelow; ++k) at[k] = MiddleAt{MiddleFails, -1, 0};
    const std::uint64_t answers = answersFromEnd(p, a, end, ra, ends, count, at);
    unsigned char* o = out;
    *o++ = FromMiddle;
    const auto readingAt = static_cast<std::uint32_t>(ra);
    std::memcpy(o, &readingAt, sizeof readingAt);
    o += sizeof readingAt;
    for (std::size_t k = 0; k < count; ++k) {
        const unsigned char bytes[6] = {at[k].kind, previousByte(at[k].previous),
                                        static_cast<unsigned char>(at[k].readingAt),
                                        static_cast<unsigned char>(at[k].readingAt >> 8),
                                        static_cast<unsigned char>(at[k].readingAt >> 16),
                                        static_cast<unsigned char>(at[k].readingAt >> 24)};
        std::memcpy(o, bytes, sizeof bytes);
        o += sizeof bytes;
    }
    std::memcpy(o, &answers, sizeof answers);
    o += sizeof answers;
    *length = static_cast<std::size_t>(o - out);
    return MiddleSummed;
}

// Returns the end of the kana run that begins at byte from of the text [p, p + n), as far as its
// characters are whole double-byte kana (by their own class, not by a list) that no stage passes
// over: no [読み飛ばし] character under -P. A [特殊漢字] mark under -G joins a kanji after it, but
// not the kana after it: one that begins the run counts where a second kana follows it.
std::size_t plainKanaRunEnd(const char* p, std::size_t n, std::size_t from) {
    std::size_t e = from;
    while (e + 1 < n && isLeadByte(static_cast<unsigned char>(p[e])) && isTrailByte(static_cast<unsigned char>(p[e + 1]))) {
        const CharRef c{p + e, 2};
        if (charClassAt(c.p) != Hiragana || skipped(c)) break;
        e += 2;
    }
    const bool markFirst = e > from && optionFlag(FlagJoinSpecialKanji) != 0 &&
                           codeInBitset(specialKanjiBits, kanvet::charAt(p + from));
    return markFirst && e - from < 4 ? from : e;
}

// Returns true when the reading [ra, rb) holds run (bytes of whole double-byte characters) at
// some character place from from on.
bool runStandsFrom(const char* run, std::size_t bytes, std::size_t from, std::size_t rb) {
    const char* r = states.reading;
    for (std::size_t q = from; q + bytes <= rb; q += static_cast<std::size_t>(lengthAt(r + q, r + rb)))
        if (std::memcmp(r + q, run, bytes) == 0) return true;
    return false;
}

// Returns true when some variant below may pass the matcher past the kana run [run, run + bytes)
// that follows the text a middle summary read (the summary at summary, the reading at ra), where
// the walk from the end never comes on to that text's end with an answer that passes. Every stage
// takes a kana run whole from its first character, which the run's first characters begin here:
// with the reading's end at a place, a walk from the start under way at the run (MiddleWalks)
// takes it where the reading has its first character there, and fails where the reading holds no
// more or not the run; else the middle stage looks for the run from where it stands (past one
// character after wildcards). A variant passes only where the reading holds the run there.
bool runMayStand(const char* run, std::size_t bytes, std::size_t ra, const unsigned char* summary) {
    const char* r = states.reading;
    std::size_t ends[kMostReadingEnds];
    std::size_t count = 0;
    readingEndsFrom(ra, ends, &count);
    for (std::size_t k = 0; k < count; ++k) {
        const unsigned char* at = summary + 1 + 4 + 6 * k;
        const std::size_t rb = ends[k];
        std::uint32_t j = 0;
        std::memcpy(&j, at + 2, sizeof j);
        std::size_t from = j;
        if (at[0] == MiddleFails) continue;
        if (at[0] == MiddleWalks) {
            if (from >= rb) continue;
            if (from + 2 <= rb && std::memcmp(r + from, run, 2) == 0) {
                if (from + bytes <= rb && std::memcmp(r + from, run, bytes) == 0) return true;
                continue;
            }
        } else if (static_cast<signed char>(at[1]) >= 0 && from < rb) {
            from += static_cast<std::size_t>(lengthAt(r + from, r + rb));
        }
        if (runStandsFrom(run, bytes, from, rb)) return true;
    }
    return false;
}

// Appends a summary of the middle stage (length bytes at summary, made by summariseMiddle for the
// text [p + a, p + end) with the reading at ra) for a text whose characters [p + end, p + stableEnd)
// every variant below has as they stand: the walk from the end comes on to end only over a text
// that the reading ends with, so the rest of the stable part stands in the reading from that end
// on, [読み飛ばし] characters aside, and the answers of the other places are left out. Returns
// false, appending nothing, when no place of the reading's end lets a variant pass, or where no
// answer passes, when the reading holds the kana run that the stable part goes on with at end
// nowhere the middle stage may look for it (runMayStand): every variant below fails the matcher.
bool appendHeldSummary(const char* p, std::size_t stableEnd, std::size_t end, std::size_t ra, const void* summary,
                       std::size_t length, bool somePass) {
    std::uint64_t answers = 0;
    std::memcpy(&answers, static_cast<const char*>(summary) + length - sizeof answers, sizeof answers);
    // No answer to leave out, or no text before which the walk from the end may stop anywhere.
    if (answers != 0 && stableEnd > end) {
        std::size_t ends[kMostReadingEnds];
        std::size_t count = 0;
        readingEndsFrom(ra, ends, &count);
        const std::uint64_t holding = placesHolding(p, stableEnd, end, ends, count);
        std::uint64_t kept = 0;
        for (std::uint64_t w = holding; w != 0; w &= w - 1) kept |= std::uint64_t{3} << (2 * __builtin_ctzll(w));
        answers &= kept;
    }
    if (!somePass && answers == 0) return false;
    // Where no answer passes, the kana run the text goes on with must stand where the middle stage goes on.
    const std::size_t runEnd = answers == 0 ? plainKanaRunEnd(p, stableEnd, end) : end;
    if (runEnd > end && !runMayStand(p + end, runEnd - end, ra, static_cast<const unsigned char*>(summary)))
        return false;
    appendKey(summary, length - sizeof answers);
    appendKey(&answers, sizeof answers);
    return true;
}

// Appends the rest of the state of a text [p, p + n) whose walk from the start stopped at a (the
// reading at ra), once the middle stage's summary was appended when there is one: the dash rule's
// state and the text from end on. Where the reading left is too long for a summary, the state of
// the walk instead. Returns false when every variant below fails the matcher.
bool finishMiddleState(const char* p, std::size_t n, std::size_t a, std::size_t end, std::size_t ra,
                       MiddleOutcome outcome) {
    if (outcome == MiddleTooLong) return appendWalkState(p, n, a, ra);
    if (outcome == MiddleNonePass) return false;
    appendDashState(p, end);
    appendKey(p + end, n - end);
    return true;
}

// Appends the state of the text [p, p + n) (whose characters before stableEnd every variant below
// has as they stand) whose walk from the start stopped at a (the reading at ra) before end, where
// the text from end on is kept: the middle stage's summary (summariseMiddle, with the answers of
// the places the kept text lets the walk from the end leave), the dash rule's state and the text
// from end on. The summary depends on the reading's place, the text [a, end) and whether a mark
// that ends it stands before a kanji alone: one made for another text before is taken again. Returns false when every variant below fails the matcher.
bool appendMiddleState(const char* p, std::size_t n, std::size_t stableEnd, std::size_t a, std::size_t end,
                       std::size_t ra) {
    ByteArena& arena = states.middleBytes;
    const std::size_t offset = arena.used;
    // A [特殊漢字] mark that ends the text read joins a kanji after it in the middle stage: whether
    // the character at end is a kanji is part of what the summary is made from.
    const CharRef last = charwalk::BackwardCursor::at(p + a, p + end).current();
    const bool markBeforeKanji = optionFlag(FlagJoinSpecialKanji) != 0 &&
                                 codeInBitset(specialKanjiBits, kanvet::charAt(last.p)) &&
                                 charClassAt(p + end) == Kanji;
    const std::uint32_t head[3] = {static_cast<std::uint32_t>(ra), static_cast<std::uint32_t>(end - a),
                                   markBeforeKanji ? 1u : 0u};
    appendBytes(arena, head, sizeof head);
    appendBytes(arena, p + a, end - a);
    const std::size_t length = arena.used - offset;
    const std::uint64_t hash = hashBytes(arena.bytes + offset, length);
    MiddleSlot* slot =
        findKeyedSlot(states.middles, states.middleCapacity, states.middleCount, arena.bytes, hash, offset, length);
    if (slot == nullptr || !slot->used) {
        unsigned char summary[kMostSummaryBytes];
        std::size_t summaryLength = 0;
        bool somePass = false;
        const MiddleOutcome outcome = summariseMiddle(p, a, end, ra, summary, &summaryLength, &somePass);
        if (slot == nullptr) {
            arena.used = offset;
        } else {
            appendBytes(arena, summary, summaryLength);
            *slot = MiddleSlot{hash, offset, length, summaryLength, outcome, somePass, true};
            ++states.middleCount;
        }
        const bool held = outcome != MiddleSummed ||
                          appendHeldSummary(p, stableEnd, end, ra, summary, summaryLength, somePass);
        return finishMiddleState(p, n, a, end, ra, held ? outcome : MiddleNonePass);
    }
    arena.used = offset;
    const bool held = slot->outcome != MiddleSummed ||
                      appendHeldSummary(p, stableEnd, end, ra, arena.bytes + slot->offset + slot->length,
                                        slot->summaryLength, slot->somePass);
    return finishMiddleState(p, n, a, end, ra, held ? static_cast<MiddleOutcome>(slot->outcome) : MiddleNonePass);
}

// The text the matcher is handed for the part of a variant before its scan position, under a
// conversion: in a block kept for every state.
WorkBuffer convertedWork;

// Appends the state of a text [p, p + n) whose variants below all fail the matcher: what the dash
// rule still asks of them (nothing when it is off). Returns false.
bool appendFailsState(const char* p, std::size_t n) {
    const unsigned char form = MatcherFails;
    appendKey(&form, 1);
    if (optionFlag(FlagCheckDashes) == 0) return false;
    const std::size_t tail = lastStrictStart(p, n);
    appendDashState(p, tail);
    appendKey(p + tail, n - tail);
    return false;
}

// Appends the state of a text [p, p + n) whose walk from the start stands at byte at (the reading
// at readingAt) before a kana run whose first character is the reading's there and which goes on
// past limit, into the characters that may still change: the kana run [at, limit) is summed up by
// where it leaves the reading. The walk takes the whole run (that part, the rest of the text and
// the kana a tail begins with) at once from the reading at readingAt, and fails every variant when
// one character differs; so a variant that does not fail has the run's part [at, limit) in the
// reading at readingAt, and after it the walk goes on alike for every text that has that part
// there and the same rest: the later stages never see the part again. The dash rule, which reads
// characters one after the other, is summed up by its state after the part. Where the part's
// characters are not whole (the dash rule would pair them otherwise), the walk's state instead.
// Returns false when the reading does not hold the part there: every variant below fails.
bool appendWalkRunState(const char* p, std::size_t n, std::size_t at, std::size_t limit, std::size_t readingAt) {
    for (std::size_t q = at; q < limit;) {
        const CharRef c{p + q, lengthAt(p + q, p + n)};
        const bool whole = c.len == 2 ? isTrailByte(static_cast<unsigned char>(c.p[1]))
                                      : !isLeadByte(static_cast<unsigned char>(c.p[0]));
        if (!whole) return appendWalkState(p, n, at, readingAt);
        q += static_cast<std::size_t>(c.len);
    }
    const std::size_t part = limit - at;
    if (readingAt + part > states.readingBytes || std::memcmp(states.reading + readingAt, p + at, part) != 0)
        return appendFailsState(p, n);
    const unsigned char form = InWalkRun;
    appendKey(&form, 1);
    const auto reading = static_cast<std::uint32_t>(readingAt + part);
    appendKey(&reading, sizeof reading);
    appendDashState(p, limit);
    appendKey(p + limit, n - limit);
    return true;
}

// Returns true when the last character c of a text is as stable as those before it: a whole
// double-byte character (no later byte pairs with it) that is no kana (no run goes on through it
// into the tail) and no [特殊漢字] mark (whose joining asks whether a character follows). The
// matcher reads such a character alike whatever comes after it, so the stable part may take it in.
bool closesStablePart(CharRef c) {
    if (c.len != 2 || !isTrailByte(static_cast<unsigned char>(c.p[1]))) return false;
    if (matchClassOf<MixedWalk>(c) == Hiragana) return false;
    return optionFlag(FlagJoinSpecialKanji) == 0 || !codeInBitset(specialKanjiBits, charAt(c.p));
}

// Where the stable part of a text ends (limit), and where its last character begins and whether
// that is a lead byte that pairs with the byte after it.
struct StablePart {
    std::size_t limit;
    std::size_t last;
    bool lastPairs;
};

// Returns the stable part of the text [p, p + n): it ends at the start of the last character that
// every variant below has as it stands here (the text's last, unless that is a lead byte that pairs
// with the byte after it), or at the text's end where its last character closes it (closesStablePart).
StablePart stablePartOf(const char* p, std::size_t n) {
    std::size_t last = n, lastButOne = n, chars = 0;
    for (std::size_t i = 0; i < n; i += static_cast<std::size_t>(lengthAt(p + i, p + n)), ++chars) {
        lastButOne = last;
        last = i;
    }
    const bool lastPairs = chars > 0 && last + 1 == n && isLeadByte(static_cast<unsigned char>(p[last]));
    std::size_t limit = chars == 0 ? 0 : last;
    if (lastPairs) limit = chars >= 2 ? lastButOne : 0;
    if (!lastPairs && chars > 0 && closesStablePart({p + last, lengthAt(p + last, p + n)})) limit = n;
    return {limit, last, lastPairs};
}

// Appends the part of a key that stands for the matcher's view [p, p + n) of the text before the
// scan position, which every variant below begins with. Returns false when that part tells that
// every variant below fails the matcher.
bool appendSeenState(const char* p, std::size_t n) {
    const StablePart stable = stablePartOf(p, n);
    const std::size_t limit = stable.limit, last = stable.last;
    const bool lastPairs = stable.lastPairs;
    const StartWalk walk = walkStablePart(p, n, limit);
    // A stopped walk that used the reading up leaves a notation that the reading cannot hold.
    if (walk.fails || (walk.stopped && walk.readingAt == states.readingBytes) ||
        holdsMissingLiteral(p, n, walk.at, limit))
        return appendFailsState(p, n);
    // Where the walk stopped, the middle stage goes on over the stable part up to a point that no
    // kana run crosses.
    std::size_t end = limit;
    if (walk.stopped) {
        std::size_t runStart = end;
        for (std::size_t i = walk.at; i < limit; i += static_cast<std::size_t>(lengthAt(p + i, p + n))) {
            const bool kana = matchClassOf<MixedWalk>({p + i, lengthAt(p + i, p + n)}) == Hiragana;
            if (!kana) runStart = limit;
            else if (runStart == limit) runStart = i;
        }
        end = runStart;
    }
    if (walk.stopped && end > walk.at) {
        if (!appendMiddleState(p, n, lastPairs ? last : n, walk.at, end, walk.readingAt)) return appendFailsState(p, n);
        return true;
    }
    if (!walk.stopped && walk.at < limit) return appendWalkRunState(p, n, walk.at, limit, walk.readingAt);
    // A walk that stopped at a kana run leaves it to a stage that takes it whole from where the
    // reading stands on: every variant below fails where the reading holds it nowhere from there.
    if (walk.stopped) {
        const std::size_t runEnd = plainKanaRunEnd(p, lastPairs ? last : n, walk.at);
        if (runEnd > walk.at &&
            !runStandsFrom(p + walk.at, runEnd - walk.at, walk.readingAt, states.readingBytes))
            return appendFailsState(p, n);
    }
    return appendWalkState(p, n, walk.at, walk.readingAt);
}

// Appends the part of a key that stands for the text [p, p + n) before the scan position.
void appendTextState(const char* p, std::size_t n) {
    if (!notationConvertedForMatching()) {
        appendSeenState(p, n);
        return;
    }
    // Under the conversion the last character may join or pair with the tail's first, and then
    // change the conversion of the one before it: the conversion of every character but the last,
    // without the last character written (which stands for the code written last), is what every
    // variant below hands the matcher first; that code and the last character come after it.
    std::size_t tail = lastStrictStart(p, n);
    char* out = reserveWork(convertedWork, 2 * n + 3);
    char* end = out;
    char* lastWritten = out;
    SjisChar previous = 0;
    for (const char* q = p; q < p + tail;) {
        const SjisChar code = charAt(q);
        q = advanceStrictChar(q);
        end = writeKanaWidthChar(end, previous, code);
        lastWritten = end - (previous < 0x100 ? 1 : 2);
    }
    // A code that no sound mark joins (a kanji, most symbols) is written for good: the conversion of
    // every later character is the same after any such code, so it is part of what every variant
    // below hands the matcher first, and the code is kept as 0 (the code before the first character).
    auto final = [](SjisChar code) {
        return joinSoundMark(code, sjis_tables::kVoicedMark) == sjis_tables::kVoicedMark &&
               joinSoundMark(code, sjis_tables::kSemiVoicedMark) == sjis_tables::kSemiVoicedMark;
    };
    static_assert(joinSoundMark(0, sjis_tables::kVoicedMark) == sjis_tables::kVoicedMark &&
                  joinSoundMark(0, sjis_tables::kSemiVoicedMark) == sjis_tables::kSemiVoicedMark);
    if (final(previous)) {
        lastWritten = end;
        previous = 0;
    }
    // The last character, where no later byte pairs with it, is written after that code for every
    // variant below. Where it is no sound mark that the code takes, the code is written for good
    // (only a mark joins the code before it), and what comes after it is written alike after any
    // code: it is kept as 0. Where what the last character is written as (joined to the code before
    // it or not) is a code that no sound mark joins, that too is written for good.
    const bool whole = tail < n && (n - tail == 2 ? isTrailByte(static_cast<unsigned char>(p[tail + 1]))
                                                  : !isLeadByte(static_cast<unsigned char>(p[tail])));
    if (whole) {
        const SjisChar lastCode = charAt(p + tail);
        SjisChar written = previous;
        char* const after = writeKanaWidthChar(end, written, lastCode);
        if (final(written)) {
            end = lastWritten = after;
            previous = 0;
            tail = n;
        } else if (joinSoundMark(previous, kanaWidthChar(lastCode)) == kanaWidthChar(lastCode)) {
            lastWritten = end;
            previous = 0;
        }
    }
    // Where every variant fails the matcher and the dash rule is off, nothing else matters.
    if (!appendSeenState(out, static_cast<std::size_t>(lastWritten - out)) && optionFlag(FlagCheckDashes) == 0) return;
    const auto code = static_cast<std::uint16_t>(previous);
    appendKey(&code, sizeof code);
    appendKey(p + tail, n - tail);
}

// Returns the slot of the state: the one holding it, or the empty slot where it belongs.
FailedSlot* findSlot(const FailingState& state) {
    const std::size_t mask = states.capacity - 1;
    for (std::size_t i = state.hash & mask;; i = (i + 1) & mask) {
        FailedSlot& slot = states.slots[i];
        if (!slot.used) return &slot;
        if (slot.hash == state.hash && slot.length == state.length &&
            std::memcmp(states.keys.bytes + slot.offset, states.keys.bytes + state.offset, state.length) == 0)
            return &slot;
    }
}

// Doubles the slots (or makes the first ones), placing each state again.
void growSlots() {
    FailedSlot* old = states.slots;
    const std::size_t oldCapacity = states.capacity;
    states.capacity = oldCapacity == 0 ? 1024 : oldCapacity * 2;
    states.slots = static_cast<FailedSlot*>(checkedCalloc(states.capacity * sizeof(FailedSlot)));
    for (std::size_t i = 0; i < oldCapacity; ++i) {
        if (!old[i].used) continue;
        const FailingState s{old[i].hash, old[i].offset, old[i].length};
        *findSlot(s) = old[i];
    }
    freeIfSet(old);
}

}  // namespace

void startFailingStates(const char* reading) {
    states.reading = reading;
    states.readingBytes = std::strlen(reading);
    states.keys.used = 0;
    states.count = 0;
    if (states.slots != nullptr) std::memset(states.slots, 0, states.capacity * sizeof(FailedSlot));
    states.textCount = 0;
    for (std::size_t i = 0; i < states.textCapacity; ++i) states.texts[i] = TextSlot{};
    states.heldCount = 0;
    states.middleBytes.used = 0;
    states.middleCount = 0;
    for (std::size_t i = 0; i < states.middleCapacity; ++i) states.middles[i] = MiddleSlot{};
}

FailingState failingStateOf(const char* text, std::size_t scan, std::size_t origin) {
    // The text and origin, laid out as a key is, looked for among those asked about before.
    const std::size_t textOffset = states.keys.used;
    const auto at = static_cast<std::uint64_t>(origin);
    appendKey(&at, sizeof at);
    appendKey(text, scan);
    const std::size_t textLength = states.keys.used - textOffset;
    const std::uint64_t textHash = hashBytes(states.keys.bytes + textOffset, textLength);
    TextSlot* slot = findKeyedSlot(states.texts, states.textCapacity, states.textCount, states.keys.bytes, textHash,
                                   textOffset, textLength);
    if (slot != nullptr && slot->used) {
        states.keys.used = textOffset;
        return slot->state;
    }
    FailingState state;
    state.offset = states.keys.used;
    appendKey(&at, sizeof at);
    appendTextState(text, scan);
    state.length = states.keys.used - state.offset;
    state.hash = hashBytes(states.keys.bytes + state.offset, state.length);
    if (slot != nullptr) {
        *slot = TextSlot{textHash, textOffset, textLength, state, true};
        ++states.textCount;
    }
    return state;
}

bool failedBefore(const FailingState& state, const std::uint16_t** codes, std::size_t* count) {
    if (states.count == 0) return false;
    const FailedSlot* slot = findSlot(state);
    if (!slot->used) return false;
    *codes = slot->codes;
    *count = slot->count;
    return true;
}

void rememberFailed(const FailingState& state, const std::uint16_t* codes, std::size_t count) {
    if (count > 2 || states.count >= kMostStates) return;
    if (2 * (states.count + 1) > states.capacity) growSlots();
    FailedSlot* slot = findSlot(state);
    if (slot->used) return;
    *slot = FailedSlot{state.hash, state.offset, state.length, {0, 0}, static_cast<std::uint16_t>(count), true};
    for (std::size_t i = 0; i < count; ++i) slot->codes[i] = codes[i];
    ++states.count;
}

void holdFailing(const FailingState& state, std::uint16_t listed) {
    if (states.heldCount == states.heldRoom) {
        states.heldRoom = states.heldRoom == 0 ? 64 : states.heldRoom * 2;
        states.held = static_cast<HeldState*>(checkedRealloc(states.held, states.heldRoom * sizeof(HeldState)));
    }
    states.held[states.heldCount++] = HeldState{state, listed};
}

std::size_t heldFailing() { return states.heldCount; }

void endHeldFailing(std::size_t mark, bool failed, const std::uint16_t* codes, std::size_t count) {
    if (failed)
        for (std::size_t i = mark; i < states.heldCount; ++i) {
            const HeldState& h = states.held[i];
            rememberFailed(h.state, codes + h.listed, count - h.listed);
        }
    states.heldCount = mark;
}

void resetFailingStates() {
    freeIfSet(states.held);
    freeIfSet(states.middleBytes.bytes);
    freeIfSet(states.middles);
    freeIfSet(states.keys.bytes);
    freeIfSet(states.slots);
    freeIfSet(states.texts);
    states = FailingStates{};
}

}  // namespace kanvet
