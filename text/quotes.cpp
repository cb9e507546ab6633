// Quote-aware text operations: enclosing quotes, doubled quotes, counted prefixes.
#include "text/quotes.h"

#include <cstring>

#include "support/memory.h"
#include "support/sjis.h"

namespace kanvet {

namespace {

// Returns the byte length of the character at p: a lead byte takes the byte after it unless
// that is the terminator, so a lone lead byte at the end is a character of its own.
std::size_t charBytes(const char* p) { return isLeadByte(static_cast<unsigned char>(p[0])) && p[1] != '\0' ? 2 : 1; }

// Walks text as countQuotedChars counts it and stops after n counted characters or at the end;
// returns the bytes walked and stores the characters counted.
std::size_t walkQuoted(const char* text, long n, long* counted) {
    const char* p = text;
    long count = 0;
    bool afterCountedQuote = false;
    while (*p != '\0' && count < n) {
        if (*p == '"' && afterCountedQuote) {
            afterCountedQuote = false;  // the partner of a doubled quote is not counted
        } else {
            ++count;
            afterCountedQuote = *p == '"';
        }
        p += charBytes(p);
    }
    // Stopping right after a counted quote leaves its partner unwalked, as the prefix rule asks.
    *counted = count;
    return static_cast<std::size_t>(p - text);
}

constexpr long kNoLimit = static_cast<long>(~0UL >> 1);

}  // namespace

bool stripQuotes(char* text) {
    std::size_t n = std::strlen(text);
    if (n < 2 || text[0] != '"' || text[n - 1] != '"') return false;
    std::memmove(text, text + 1, n - 2);
    text[n - 2] = '\0';
    return true;
}

long countQuotedChars(const char* text) {
    long counted = 0;
    walkQuoted(text, kNoLimit, &counted);
    return counted;
}

long quotedPrefixBytes(const char* text, long n) {
    if (n <= 0) return 0;
    long counted = 0;
    return static_cast<long>(walkQuoted(text, n, &counted));
}

char* copyQuotedPrefix(char* dst, const char* src, long n) {
    std::size_t bytes = static_cast<std::size_t>(quotedPrefixBytes(src, n));
    std::memcpy(dst, src, bytes);
    dst[bytes] = '\0';
    return dst;
}

void copyQuotedPrefixStripped(char* dst, const char* src, long n) {
    copyQuotedPrefix(dst, src, n);
    stripQuotes(dst);
}

namespace {

// Copies text to dst dropping the second quote of every doubled quote; dst may be text itself,
// since it never gets ahead of the reading position. Returns dst.
char* unescapeInto(char* dst, const char* text) {
    char* w = dst;
    bool afterCopiedQuote = false;
    for (const char* p = text; *p != '\0';) {
        const std::size_t n = charBytes(p);
        const bool quote = *p == '"';  // read before the move, which may overwrite it in place
        if (quote && afterCopiedQuote) {
            afterCopiedQuote = false;  // the second quote of a doubled quote is dropped
        } else {
            std::memmove(w, p, n);
            w += n;
            afterCopiedQuote = quote;
        }
        p += n;
    }
    *w = '\0';
    return dst;
}

}  // namespace

char* unescapeQuotes(const char* text) {
    return unescapeInto(static_cast<char*>(checkedMalloc(std::strlen(text) + 1)), text);
}

char* unescapeQuotesInPlace(char* text) {
    // Most notations hold no quote at all once their enclosing pair is gone.
    return std::strchr(text, '"') == nullptr ? text : unescapeInto(text, text);
}

}  // namespace kanvet
