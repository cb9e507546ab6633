// Shift-JIS byte classes, character walks, readers, the classifier and the kana/width conversions.
#include "support/sjis.h"

#include <cstring>

#include "support/memory.h"
#include "support/sjis_tables.h"

namespace kanvet {

constexpr CodeSet kFoldKeptCodes = makeCodeSet(foldKeepsCode);

namespace {

// Returns the table of pairFoldOf over the leads kFirstPairFoldLead on.
constexpr std::array<SjisChar, kPairFoldLeads * 256> makePairFolds() {
    std::array<SjisChar, kPairFoldLeads * 256> table{};
    for (unsigned i = 0; i < table.size(); ++i)
        table[i] = pairFoldOf(static_cast<SjisChar>((kFirstPairFoldLead << 8) + i));
    return table;
}

// Returns true when no double-byte character outside the table's leads folds one to one: of the
// steps of folding, only hiragana (for the katakana toHiragana maps) and case folding change a
// double-byte code, so their ranges must lie within those leads.
constexpr bool pairFoldsAllInTable() {
    auto inTable = [](unsigned code) { return (code >> 8) - kFirstPairFoldLead < kPairFoldLeads; };
    if (!inTable(0x8340) || !inTable(0x8393)) return false;
    for (const sjis_tables::FoldRange& r : sjis_tables::kFoldRanges)
        if (r.first >= 0x100 && (!inTable(r.first) || !inTable(r.last))) return false;
    return true;
}

static_assert(pairFoldsAllInTable(), "a double-byte character outside the table's leads folds one to one");

}  // namespace

constexpr std::array<SjisChar, kPairFoldLeads * 256> kPairFolds = makePairFolds();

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

const char* advanceStrictChar(const char* p) { return p + (*p == '\0' ? 1 : strictLength(p)); }

char* advanceStrictChar(char* p) { return const_cast<char*>(advanceStrictChar(static_cast<const char*>(p))); }

// ---- Conversions ----

SjisChar asciiToWide(SjisChar code) {
    if (code < 0x20 || code > 0x7E) return code;
    return kAsciiWide[code - 0x20];
}

char* writeKanaWidthChar(char* out, SjisChar& previous, SjisChar code) {
    SjisChar c = kanaWidthChar(code);
    SjisChar j = joinSoundMark(previous, c);
    if (j != c) out -= 2;  // the joined kana replaces the double-byte kana before the mark
    previous = j;
    return writeChar(out, j);
}

void normaliseKanaWidth(char* dst, const char* src, bool convert) {
    if (!convert) {
        std::strcpy(dst, src);
        return;
    }
    char* out = dst;
    *out = '\0';
    SjisChar previous = 0;
    while (*src != '\0') out = writeKanaWidthChar(out, previous, readChar(src));
}

bool kanaWidthConvertsEachAlone(const char* text) {
    while (*text != '\0')
        if (isSoundMark(kanaWidthChar(readChar(text)))) return false;
    return true;
}

char* foldForCompareInto(char* dst, const char* text) {
    char* out = dst;
    *out = '\0';
    SjisChar previous = 0;
    while (*text != '\0') {
        unsigned char b = byteAt(text);
        // The characters that the steps below leave as they are (kanji, hiragana, most symbols)
        // are copied as they stand; a sound mark after one still joins it through previous.
        unsigned char t = byteAt(text + 1);
        if (kFoldKeptCodes.has(b, t)) {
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

bool foldPairsInto(char* dst, const char* text, std::size_t from, std::size_t length, const CodeSet& kept) {
    std::memcpy(dst, text, from);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = from; i < length; i += 2) {
        if (kept.has(p[i], p[i + 1])) {
            dst[i] = text[i];
            dst[i + 1] = text[i + 1];
            continue;
        }
        SjisChar folded = pairFoldAt(p[i], p[i + 1]);
        if (folded == 0) return false;
        dst[i] = static_cast<char>(folded >> 8);
        dst[i + 1] = static_cast<char>(folded & 0xFF);
    }
    dst[length] = '\0';
    return true;
}

char* foldForCompare(const char* text) {
    std::size_t length = std::strlen(text);
    char* block = static_cast<char*>(checkedMalloc(2 * length + 5));
    char* end = foldForCompareInto(block, text);
    return static_cast<char*>(checkedRealloc(block, static_cast<std::size_t>(end - block) + 1));
}

}  // namespace kanvet
