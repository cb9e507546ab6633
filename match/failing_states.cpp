// The failing states of the substitution search: the state of a node, and the set of states whose
// subtrees failed.
#include "match/failing_states.h"

#include <cstring>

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

// The states of the current search.
struct FailingStates {
    const char* reading = nullptr;
    std::size_t readingBytes = 0;
    char* keys = nullptr;  // every key made in this search, one after the other
    std::size_t keysUsed = 0;
    std::size_t keysRoom = 0;
    FailedSlot* slots = nullptr;  // open addressing, at most half full
    std::size_t capacity = 0;     // a power of two, or 0
    std::size_t count = 0;
};
FailingStates states;

// The most states one search remembers: past them it goes on without remembering more.
constexpr std::size_t kMostStates = std::size_t{1} << 20;

// Appends n bytes to the keys.
void appendKey(const void* bytes, std::size_t n) {
    if (states.keysUsed + n > states.keysRoom) {
        std::size_t room = states.keysRoom == 0 ? 4096 : states.keysRoom * 2;
        while (room < states.keysUsed + n) room *= 2;
        states.keys = static_cast<char*>(checkedRealloc(states.keys, room));
        states.keysRoom = room;
    }
    std::memcpy(states.keys + states.keysUsed, bytes, n);
    states.keysUsed += n;
}

std::uint64_t hashBytes(const char* p, std::size_t n) {
    std::uint64_t h = 0xCBF29CE484222325u;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 0x100000001B3u;
    return h ^ (h >> 31);
}

// Where the matcher's walk from the start stands after the stable part of a text.
struct StartWalk {
    std::size_t at;         // byte of the text at which it stands
    std::size_t readingAt;  // byte of the reading at which it stands
    bool fails;             // it failed on a kana run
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
            return {i, j, false};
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
            if (j == m || !sameChar(a, b)) return {i, j, true};
            j += static_cast<std::size_t>(a.len);
            q += static_cast<std::size_t>(b.len);
        }
        i = e;
    }
    return {i, j, false};
}

// Returns true when the character c stands in the reading.
bool inReading(CharRef c) {
    const char* r = states.reading;
    const std::size_t m = states.readingBytes;
    for (std::size_t j = 0; j < m; j += static_cast<std::size_t>(lengthAt(r + j, r + m)))
        if (sameChar({r + j, lengthAt(r + j, r + m)}, c)) return true;
    return false;
}

// Returns true when a character of [p + from, p + limit) fails every text it begins: a literal
// character (no wildcard, no [読み飛ばし] character, no [特殊漢字] mark) that the reading lacks.
// No stage of the matcher passes such a character over, and none finds it in the reading.
bool holdsMissingLiteral(const char* p, std::size_t n, std::size_t from, std::size_t limit) {
    for (std::size_t i = from; i < limit;) {
        const CharRef c{p + i, lengthAt(p + i, p + n)};
        i += static_cast<std::size_t>(c.len);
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

// The text the matcher is handed for the part of a variant before its scan position, under a
// conversion: in a block kept for every state.
WorkBuffer convertedWork;

// Appends the part of a key that stands for the matcher's view [p, p + n) of the text before the
// scan position, which every variant below begins with.
void appendSeenState(const char* p, std::size_t n) {
    // The starts of the last two characters as the matcher walks the text.
    std::size_t last = n, lastButOne = n, chars = 0;
    for (std::size_t i = 0; i < n; i += static_cast<std::size_t>(lengthAt(p + i, p + n)), ++chars) {
        lastButOne = last;
        last = i;
    }
    const std::size_t limit = chars >= 2 ? lastButOne : 0;
    const StartWalk walk = walkStablePart(p, n, limit);
    if (walk.fails || holdsMissingLiteral(p, n, walk.at, limit)) {
        const unsigned char form = MatcherFails;
        appendKey(&form, 1);
        const std::size_t tail = lastStrictStart(p, n);
        appendDashState(p, tail);
        appendKey(p + tail, n - tail);
        return;
    }
    const unsigned char form = FromWalk;
    appendKey(&form, 1);
    const auto readingAt = static_cast<std::uint32_t>(walk.readingAt);
    appendKey(&readingAt, sizeof readingAt);
    appendDashState(p, walk.at);
    appendKey(p + walk.at, n - walk.at);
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
    const std::size_t tail = lastStrictStart(p, n);
    char* out = reserveWork(convertedWork, 2 * tail + 3);
    char* end = out;
    char* lastWritten = out;
    SjisChar previous = 0;
    for (const char* q = p; q < p + tail;) {
        const SjisChar code = charAt(q);
        q = advanceStrictChar(q);
        end = writeKanaWidthChar(end, previous, code);
        lastWritten = end - (previous < 0x100 ? 1 : 2);
    }
    appendSeenState(out, static_cast<std::size_t>(lastWritten - out));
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
            std::memcmp(states.keys + slot.offset, states.keys + state.offset, state.length) == 0)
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
    states.keysUsed = 0;
    states.count = 0;
    if (states.slots != nullptr) std::memset(states.slots, 0, states.capacity * sizeof(FailedSlot));
}

FailingState failingStateOf(const char* text, std::size_t scan, std::size_t origin) {
    FailingState state;
    state.offset = states.keysUsed;
    const auto at = static_cast<std::uint64_t>(origin);
    appendKey(&at, sizeof at);
    appendTextState(text, scan);
    state.length = states.keysUsed - state.offset;
    state.hash = hashBytes(states.keys + state.offset, state.length);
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

void resetFailingStates() {
    freeIfSet(states.keys);
    freeIfSet(states.slots);
    states = FailingStates{};
}

}  // namespace kanvet
