// Character cursors of the matcher over read-only stretches of a text, walking forwards or backwards.
#pragma once

#include <cstdint>
#include <cstring>

#include "support/sjis.h"

namespace kanvet {

namespace charwalk {

// One character of a stretch: its first byte and its byte length (1 or 2).
struct CharRef {
    const char* p;
    int len;
};

// Returns the byte length of the character at p (p < end): a lead byte pairs with the byte
// after it when that byte lies inside the stretch.
inline int lengthAt(const char* p, const char* end) {
    return isLeadByte(static_cast<unsigned char>(*p)) && p + 1 < end ? 2 : 1;
}

// Returns true when both characters consist of the same bytes.
inline bool sameChar(CharRef a, CharRef b) {
    if (a.len != b.len) return false;
    if (a.len == 1) return a.p[0] == b.p[0];
    // Both bytes of a pair compared in one load each.
    std::uint16_t x, y;
    std::memcpy(&x, a.p, 2);
    std::memcpy(&y, b.p, 2);
    return x == y;
}

// Returns the code the classifier reads for the character (strict pairing: a lead byte whose
// partner is no trail byte reads as the lead byte alone).
inline SjisChar strictCode(CharRef c) {
    unsigned char b0 = static_cast<unsigned char>(c.p[0]);
    if (c.len == 2) {
        unsigned char b1 = static_cast<unsigned char>(c.p[1]);
        if (isTrailByte(b1)) return static_cast<SjisChar>(b0 << 8 | b1);
    }
    return b0;
}

// Walks a stretch from its begin towards its end.
struct ForwardCursor {
    const char* pos;
    const char* end;

    // Returns true when no character is left.
    bool done() const { return pos == end; }
    // Returns the next character (not done).
    CharRef current() const { return {pos, lengthAt(pos, end)}; }
    // Moves past the next character (not done).
    void step() { pos += lengthAt(pos, end); }
};

// Walks a stretch from its end towards its begin. Character boundaries are found from the
// bytes before the cursor: the byte after a non-lead byte always starts a character, so the
// run of lead bytes in front of the cursor, back to such a byte or to the begin, fixes how its
// bytes pair. sync remembers where that run starts, which keeps a whole walk linear.
struct BackwardCursor {
    const char* begin;  // the walk stops here; a character boundary
    const char* pos;    // the current character ends here; a character boundary
    const char* sync;   // a boundary, begin <= sync <= pos; bytes [sync, pos - 1) are lead bytes

    // Returns a cursor at the end of the stretch [begin, end).
    static BackwardCursor at(const char* begin, const char* end) { return {begin, end, end}; }

    // Returns true when no character is left.
    bool done() const { return pos == begin; }
    // Returns the first byte of the character that ends at pos (not done).
    const char* previousStart() {
        if (pos == sync) {
            const char* t = pos - 1;
            while (t > begin && isLeadByte(static_cast<unsigned char>(t[-1]))) --t;
            sync = t;
        }
        return ((pos - sync) & 1) != 0 ? pos - 1 : pos - 2;
    }
    // Returns the character that ends at pos (not done).
    CharRef current() {
        const char* s = previousStart();
        return {s, static_cast<int>(pos - s)};
    }
    // Moves before the character that ends at pos (not done).
    void step() { pos = previousStart(); }
};

// Walks a stretch made only of double-byte characters (lead byte and trail byte) from its begin.
struct PairForwardCursor {
    const char* pos;
    const char* end;

    // Returns true when no character is left.
    bool done() const { return pos == end; }
    // Returns the next character (not done).
    CharRef current() const { return {pos, 2}; }
    // Moves past the next character (not done).
    void step() { pos += 2; }
};

// Walks a stretch made only of double-byte characters from its end.
struct PairBackwardCursor {
    const char* begin;
    const char* pos;

    // Returns a cursor at the end of the stretch [begin, end).
    static PairBackwardCursor at(const char* begin, const char* end) { return {begin, end}; }

    // Returns true when no character is left.
    bool done() const { return pos == begin; }
    // Returns the character that ends at pos (not done).
    CharRef current() const { return {pos - 2, 2}; }
    // Moves before the character that ends at pos (not done).
    void step() { pos -= 2; }
};

// How the matcher walks any text: characters of one or two bytes, found from the bytes.
struct MixedWalk {
    using Forward = ForwardCursor;
    using Backward = BackwardCursor;
    // Returns the byte length of the character at p (p < end).
    static int lengthAt(const char* p, const char* end) { return charwalk::lengthAt(p, end); }
    // Returns the code the classifier reads for the character.
    static SjisChar code(CharRef c) { return strictCode(c); }
    // Returns the class of a code of the walk.
    static CharClass classOf(SjisChar code) { return classOfCode(code); }
};

// How the matcher walks a text of double-byte characters only: every character is two bytes
// and its code is read directly.
struct PairWalk {
    using Forward = PairForwardCursor;
    using Backward = PairBackwardCursor;
    // Returns 2, the byte length of every character.
    static int lengthAt(const char*, const char*) { return 2; }
    // Returns the code of the character.
    static SjisChar code(CharRef c) {
        return static_cast<SjisChar>(static_cast<unsigned char>(c.p[0]) << 8 | static_cast<unsigned char>(c.p[1]));
    }
    // Returns the class of a code of the walk, which is a double-byte code.
    static CharClass classOf(SjisChar code) { return classOfPairCode(code); }
};

}  // namespace charwalk

}  // namespace kanvet
