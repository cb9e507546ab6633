// Shift-JIS byte classes, character walks, readers, the classifier and the kana/width conversions.
#include "support/sjis.h"

#include <cstring>

#include "support/memory.h"
#include "support/sjis_tables.h"

namespace kanvet {

using namespace sjis_tables;

namespace {

// Returns the byte at p as an unsigned value.
inline unsigned char byteAt(const char* p) { return static_cast<unsigned char>(*p); }

// Returns true when the byte at p is a lead byte.
inline bool lead(const char* p) { return isLeadByte(byteAt(p)); }

// Returns the number of bytes of the character at p under lenient pairing: 2 for a lead byte
// followed by anything but the terminator, else 1. Not called on the terminator.
inline int lenientLength(const char* p) { return lead(p) && p[1] != '\0' ? 2 : 1; }

// Returns the lenient code of the character at p and moves p past it. The terminator, and a
// lead byte directly before it, read as 0; p then stays put.
inline SjisChar readLenient(const char*& p) {
    if (*p == '\0') return 0;
    if (lead(p)) {
        if (p[1] == '\0') return 0;
        SjisChar c = static_cast<SjisChar>(byteAt(p) << 8 | byteAt(p + 1));
        p += 2;
        return c;
    }
    return byteAt(p++);
}

// Returns the number of bytes of the character at p under strict pairing (1 or 2).
inline int strictLength(const char* p) { return lead(p) && isTrailByte(byteAt(p + 1)) ? 2 : 1; }

}  // namespace

// ---- Text walks ----

long sjisLength(const char* text) {
    long n = 0;
    for (const char* p = text; *p != '\0'; ++n) {
        if (lead(p)) {
            if (p[1] == '\0') break;
            p += 2;
        } else {
            ++p;
        }
    }
    return n;
}

const char* sjisAdvance(const char* text, long n) {
    const char* p = text;
    for (long i = 0; i < n && *p != '\0'; ++i) p += lenientLength(p);
    return p;
}

char* sjisAdvance(char* text, long n) { return const_cast<char*>(sjisAdvance(static_cast<const char*>(text), n)); }

char* sjisCopyN(char* dst, const char* src, long n) {
    char* out = dst;
    for (long i = 0; i < n; ++i) {
        char b = *src++;
        *out++ = b;
        if (b == '\0') break;
        if (isLeadByte(static_cast<unsigned char>(b))) {
            char t = *src++;
            *out++ = t;
            if (t == '\0') break;
        }
    }
    return dst;
}

int sjisCompareN(const char* a, const char* b, long n) {
    SjisChar ca = 0, cb = 0;
    for (long i = 0; i < n; ++i) {
        ca = readLenient(a);
        cb = readLenient(b);
        if (ca != cb || ca == 0 || cb == 0) break;
    }
    return ca > cb ? 1 : ca < cb ? -1 : 0;
}

const char* sjisFindChar(const char* text, SjisChar code) {
    const char* p = text;
    for (;;) {
        SjisChar c;
        int len;
        if (lead(p)) {
            c = static_cast<SjisChar>(byteAt(p) << 8 | byteAt(p + 1));
            len = 2;
        } else {
            c = byteAt(p);
            len = 1;
        }
        if (c == code) return p;
        if ((c & 0xFF) == 0) return nullptr;
        p += len;
    }
}

const char* sjisFindText(const char* text, const char* pattern) {
    long m = sjisLength(pattern);
    for (const char* p = text; *p != '\0'; p = sjisAdvance(p, 1))
        if (sjisCompareN(p, pattern, m) == 0) return p;
    return nullptr;
}

char* sjisReverse(char* text) {
    char* p = text;
    while (*p != '\0') {
        if (lead(p)) {
            if (p[1] == '\0') break;
            char t = p[0];
            p[0] = p[1];
            p[1] = t;
            p += 2;
        } else {
            ++p;
        }
    }
    while (*p != '\0') ++p;
    for (char *lo = text, *hi = p - 1; lo < hi; ++lo, --hi) {
        char t = *lo;
        *lo = *hi;
        *hi = t;
    }
    return text;
}

// ---- Readers, writer and classifier ----

char* writeChar(char* p, SjisChar code) {
    if ((code >> 8) != 0) *p++ = static_cast<char>(code >> 8);
    *p++ = static_cast<char>(code & 0xFF);
    *p = '\0';
    return p;
}

const char* advanceFarChar(const char* p) { return p + (*p == '\0' ? 1 : strictLength(p)); }

char* advanceFarChar(char* p) { return const_cast<char*>(advanceFarChar(static_cast<const char*>(p))); }

// ---- Conversions ----

SjisChar asciiToWide(SjisChar code) {
    if (code < 0x20 || code > 0x7E) return code;
    return kAsciiWide[code - 0x20];
}

SjisChar widenChar(SjisChar code) {
    if (code >= 0x20 && code <= 0x7E) return kAsciiWide[code - 0x20];
    if (code >= 0xA1 && code <= 0xDF) return kHalfKanaWide[code - 0xA1];
    return code;
}

SjisChar toHiragana(SjisChar code) {
    if (code >= 0x8340 && code <= 0x837E) return static_cast<SjisChar>(code - 0xA1);
    if (code >= 0x8380 && code <= 0x8393) return static_cast<SjisChar>(code - 0xA2);
    return code;
}

SjisChar joinSoundMark(SjisChar previous, SjisChar code) {
    if (code != kVoicedMark && code != kSemiVoicedMark) return code;
    for (const JoinRow& row : kJoinRows) {
        if (previous < row.first) continue;
        unsigned offset = previous - row.first;
        if (offset % row.step != 0 || offset / row.step >= row.count) continue;
        if (code == kVoicedMark) return row.voiced != 0 ? row.voiced : static_cast<SjisChar>(previous + 1);
        return row.semiVoiced ? static_cast<SjisChar>(previous + 2) : code;
    }
    return code;
}

SjisChar foldCase(SjisChar code) {
    for (const FoldRange& r : kFoldRanges)
        if (code >= r.first && code <= r.last) return static_cast<SjisChar>(code - r.delta);
    return code;
}

void normaliseKanaWidth(char* dst, const char* src, bool convert) {
    if (!convert) {
        std::strcpy(dst, src);
        return;
    }
    char* out = dst;
    *out = '\0';
    SjisChar previous = 0;
    while (*src != '\0') {
        SjisChar c = readChar(src);
        if (c != '"') c = widenChar(c);
        c = toHiragana(c);
        SjisChar j = joinSoundMark(previous, c);
        if (j != c) out -= 2;  // the joined kana replaces the double-byte kana before the mark
        out = writeChar(out, j);
        previous = j;
    }
}

char* foldForCompareInto(char* dst, const char* text) {
    char* out = dst;
    *out = '\0';
    SjisChar previous = 0;
    while (*text != '\0') {
        unsigned char b = byteAt(text);
        // Kanji and the other codes of lead bytes 0x85 and above are never widened, turned into
        // hiragana, joined or case-folded: they are copied as they stand.
        // So are hiragana and the symbols after them up to the katakana (0x829B-0x833F).
        unsigned char t = byteAt(text + 1);
        if (isLeadByte(b) && isTrailByte(t) && (b >= 0x85 || (b == 0x82 && t >= 0x9B))) {
            out[0] = text[0];
            out[1] = text[1];
            out[2] = '\0';
            previous = static_cast<SjisChar>(b << 8 | t);
            out += 2;
            text += 2;
            continue;
        }
        SjisChar c = toHiragana(widenChar(readChar(text)));
        SjisChar j = joinSoundMark(previous, c);
        if (j != c) out -= 2;  // the joined kana replaces the double-byte kana before the mark
        out = writeChar(out, foldCase(j));
        previous = j;
    }
    return out;
}

char* foldForCompare(const char* text) {
    std::size_t length = std::strlen(text);
    char* block = static_cast<char*>(checkedMalloc(2 * length + 5));
    char* end = foldForCompareInto(block, text);
    return static_cast<char*>(checkedRealloc(block, static_cast<std::size_t>(end - block) + 1));
}

}  // namespace kanvet
