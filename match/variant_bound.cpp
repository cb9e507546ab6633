// The bound on the substitution search: a table of which scan positions and prefix states can still
// lead to a variant that the matcher might pass.
//
// A prefix state is how far the reading has been used (j, in characters) and whether a run of
// wildcard characters is waiting for its reading character; it is encoded as 2 * j + pending.
// Literal characters are matched at the first fitting reading character, which leaves the most
// room for the rest, so one state per prefix suffices. [読み飛ばし] characters under -P and
// [特殊漢字] marks under -G may be passed over or matched by the matcher; the bound asks nothing of
// them, so it never refuses a variant the matcher could pass.
#include "match/variant_bound.h"

#include <cstdint>
#include <cstring>

#include "config/lists.h"
#include "driver/options.h"
#include "lines/field_check.h"
#include "lines/work_buffer.h"
#include "match/matcher.h"
#include "match/substitution.h"
#include "report/errors.h"
#include "support/sjis.h"

namespace {

constexpr int kDead = -1;

// The texts and tables of the current search.
struct Bound {
    const char* notation = nullptr;
    std::size_t length = 0;             // bytes of notation
    const SjisChar* reading = nullptr;  // its characters
    std::size_t readingChars = 0;
    std::size_t states = 0;            // 2 * (readingChars + 1)
    std::size_t rowWords = 0;          // words of one row of reach
    std::uint64_t* reach = nullptr;    // row i: the states from which the tail at i can be laid over the reading
    std::uint8_t* occurs = nullptr;    // per byte position: a key occurs at or after it
    std::uint8_t* dashFree = nullptr;  // per byte position: no dash mark can come in at or after it
};
Bound bound;

WorkBuffer readingWork;
WorkBuffer reachWork;
WorkBuffer occursWork;
WorkBuffer dashWork;
WorkBuffer boundaryWork;

// Returns the byte length of the character at p when it is whole (a single byte other than a lead
// byte, or a lead byte and a trail byte), else 0.
std::size_t wholeCharLength(const char* p) {
    const auto b = static_cast<unsigned char>(p[0]);
    if (!isLeadByte(b)) return 1;
    return isTrailByte(static_cast<unsigned char>(p[1])) ? 2 : 0;
}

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
bool isLiteral(const char* p) {
    switch (matchClass(p)) {
    case Hiragana:
        return true;
    case WideLetter:
    case WideDigit:
    case Katakana:
    case WideSymbol:
        return optionFlag(FlagStrictSymbols) != 0;
    default:
        return false;
    }
}

// Returns true when the matcher may pass the character at p over without using the reading.
bool isOptional(const char* p) {
    if (optionFlag(FlagSkipChars) != 0 && isSkipChar(p)) return true;
    return optionFlag(FlagJoinSpecialKanji) != 0 && codeInBitset(gSpecialKanjiBits, charAt(p));
}

// Returns the state after the character at p, from state s (kDead: the character cannot be laid).
int stepChar(int s, const char* p) {
    if (isOptional(p)) return s;
    if (!isLiteral(p)) return s | 1;
    const SjisChar c = charAt(p);
    for (std::size_t k = static_cast<std::size_t>(s >> 1) + static_cast<std::size_t>(s & 1); k < bound.readingChars;
         ++k)
        if (bound.reading[k] == c) return static_cast<int>(2 * (k + 1));
    return kDead;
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
bool accepts(int s) { return (s & 1) == 0 || static_cast<std::size_t>(s >> 1) < bound.readingChars; }

std::uint64_t* reachRow(std::size_t i) { return bound.reach + i * bound.rowWords; }

bool reaches(std::size_t i, int s) {
    return s != kDead && (reachRow(i)[static_cast<std::size_t>(s) / 64] >> (static_cast<std::size_t>(s) % 64) & 1) != 0;
}

// Returns true when the character at p is a dash mark that the dash check looks at: alone at the
// start of a text every mark fails, so the check itself tells (its fault is taken back again).
bool isDashMark(const char* p, std::size_t length) {
    char text[3] = {p[0], length == 2 ? p[1] : '\0', '\0'};
    ErrorList saved = errorList();
    bool mark = !checkDashes(text);
    errorList() = saved;
    return mark;
}

// Returns true when text holds a dash mark.
bool holdsDashMark(const char* text) {
    for (const char* p = text; *p != '\0'; p += wholeCharLength(p))
        if (isDashMark(p, wholeCharLength(p))) return true;
    return false;
}

}  // namespace

bool prepareVariantBound(const char* reading, const char* notation) {
    // The bound reads the variants as the matcher gets them: without the kana and width conversion.
    if (optionFlag(FlagConvertKana) != 0 && optionFlag(FlagFoldCase) == 0) return false;
    if (!wholeText(reading) || !wholeText(notation)) return false;

    const std::size_t readingBytes = std::strlen(reading);
    auto* chars = reinterpret_cast<SjisChar*>(reserveWork(readingWork, (readingBytes + 1) * sizeof(SjisChar)));
    std::size_t m = 0;
    for (const char* p = reading; *p != '\0'; p += wholeCharLength(p)) chars[m++] = charAt(p);

    const std::size_t n = std::strlen(notation);
    bound.notation = notation;
    bound.length = n;
    bound.reading = chars;
    bound.readingChars = m;
    bound.states = 2 * (m + 1);
    bound.rowWords = bound.states / 64 + 1;
    const std::size_t reachBytes = (n + 1) * bound.rowWords * sizeof(std::uint64_t);
    bound.reach = reinterpret_cast<std::uint64_t*>(reserveWork(reachWork, reachBytes));
    std::memset(bound.reach, 0, reachBytes);
    bound.occurs = reinterpret_cast<std::uint8_t*>(reserveWork(occursWork, n + 1));
    bound.dashFree = reinterpret_cast<std::uint8_t*>(reserveWork(dashWork, n + 1));
    const bool dashes = optionFlag(FlagCheckDashes) != 0;

    // The character boundaries of the notation, as the scan walks them.
    std::size_t boundaries = 0;
    for (std::size_t i = 0; i < n; i += wholeCharLength(notation + i)) ++boundaries;
    auto* at = reinterpret_cast<std::size_t*>(reserveWork(boundaryWork, (boundaries + 1) * sizeof(std::size_t)));
    std::size_t b = 0;
    for (std::size_t i = 0; i < n; i += wholeCharLength(notation + i)) at[b++] = i;

    for (std::size_t s = 0; s < bound.states; ++s)
        if (accepts(static_cast<int>(s))) reachRow(n)[s / 64] |= std::uint64_t{1} << (s % 64);
    bound.occurs[n] = 0;
    bound.dashFree[n] = 1;
    for (std::size_t k = boundaries; k-- > 0;) {
        const std::size_t i = at[k];
        const char* p = notation + i;
        const std::size_t step = wholeCharLength(p);
        bool occurs = bound.occurs[i + step] != 0;
        bool dashFree = bound.dashFree[i + step] != 0 && !(dashes && isDashMark(p, step));
        std::uint64_t* row = reachRow(i);
        for (std::size_t s = 0; s < bound.states; ++s)
            if (reaches(i + step, stepChar(static_cast<int>(s), p))) row[s / 64] |= std::uint64_t{1} << (s % 64);
        for (const SubstitutionEntry* e = substitutionChain(firstCharCode(p)); e != nullptr; e = e->next) {
            if (!keyOccursAt(*e, p, n - i)) continue;
            // A key that ends inside a character, or a replacement with a broken character, would
            // make variants that the walks see differently.
            if (!wholeText(e->key) || !wholeText(e->replacement)) return false;
            occurs = true;
            if (dashes && holdsDashMark(e->replacement)) dashFree = false;
            const char* r = e->replacement;
            for (std::size_t s = 0; s < bound.states; ++s)
                if (reaches(i + e->keyLength, stepText(static_cast<int>(s), r, r + e->replacementLength)))
                    row[s / 64] |= std::uint64_t{1} << (s % 64);
        }
        bound.occurs[i] = occurs ? 1 : 0;
        bound.dashFree[i] = dashFree ? 1 : 0;
    }
    return true;
}

bool variantsCannotPass(const char* text, std::size_t scan, std::size_t origin) {
    return !reaches(origin, stepText(0, text, text + scan));
}

bool keyOccursFrom(std::size_t origin) { return bound.occurs[origin] != 0; }

bool noDashMarkFrom(std::size_t origin) { return bound.dashFree[origin] != 0; }
