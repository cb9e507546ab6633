// Shift-JIS text for terminals and file names for Shift-JIS text: iconv with the pairing rules applied
// byte by byte, so that nothing is swallowed and a character split between two writes stays whole.
#include "support/terminal_text.h"

#include <langinfo.h>
#include <strings.h>

#include <cerrno>
#include <cstring>

#include "support/memory.h"

namespace kanvet {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Returns true for a byte that starts a double-byte character.
constexpr bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// Returns true for a byte that can end a double-byte character.
constexpr bool isTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Returns the locale's character set for iconv (the C and POSIX locales count as UTF-8), or nullptr for a
// Shift-JIS locale, whose text is CP932 already.
const char* localeCharacterSet() {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || *codeset == '\0' || std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
        strcasecmp(codeset, "ASCII") == 0 || strcasecmp(codeset, "US-ASCII") == 0)
        return "UTF-8";
    for (const char* sjis : {"SHIFT_JIS", "SJIS", "CP932", "WINDOWS-31J", "SHIFT-JIS"})
        if (strcasecmp(codeset, sjis) == 0) return nullptr;
    return codeset;
}

// Returns true for the names of UTF-8.
bool isUtf8(const char* codeset) { return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0; }

// Converts bytes that begin at a character boundary and hands the result to sink; returns false when the
// sink fails. A lead byte at the end is kept in c unless atEnd.
bool convertBytes(TerminalConversion& c, const char* bytes, std::size_t n, bool atEnd, TextSink sink, void* context) {
    char out[4096];
    while (n > 0) {
        char* src = const_cast<char*>(bytes);
        char* dst = out;
        std::size_t room = sizeof out;
        std::size_t r = iconv(c.converter, &src, &n, &dst, &room);
        bytes = src;
        if (dst != out && !sink(context, out, static_cast<std::size_t>(dst - out))) return false;
        if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        // bytes starts a sequence without a character, or a lead byte ends the text.
        unsigned char b = static_cast<unsigned char>(bytes[0]);
        if (isLeadByte(b) && n == 1 && !atEnd) {
            c.carry = bytes[0];
            c.carrying = true;
            return true;
        }
        std::size_t skip = isLeadByte(b) && n >= 2 && isTrailByte(static_cast<unsigned char>(bytes[1])) ? 2 : 1;
        bytes += skip;
        n -= skip;
        iconv(c.converter, nullptr, nullptr, nullptr, nullptr);
        if (!sink(context, c.replacement.data(), c.replacement.size())) return false;
    }
    return true;
}

}  // namespace

bool openTerminalConversion(TerminalConversion& c) {
    closeTerminalConversion(c);
    const char* codeset = localeCharacterSet();
    if (codeset == nullptr) return false;
    c.converter = iconv_open(codeset, "CP932");
    c.replacement = isUtf8(codeset) ? "\xEF\xBF\xBD" : "?";
    return terminalConversionOpen(c);
}

void closeTerminalConversion(TerminalConversion& c) {
    if (terminalConversionOpen(c)) iconv_close(c.converter);
    c.converter = kNoConverter;
    c.carrying = false;
}

bool convertForTerminal(TerminalConversion& c, std::string_view piece, bool atEnd, TextSink sink, void* context) {
    const char* bytes = piece.data();
    std::size_t n = piece.size();
    if (c.carrying) {
        if (n == 0 && !atEnd) return true;
        c.carrying = false;
        if (n > 0 && isTrailByte(static_cast<unsigned char>(bytes[0]))) {
            const char pair[2] = {c.carry, bytes[0]};
            if (!convertBytes(c, pair, 2, true, sink, context)) return false;
            ++bytes;
            --n;
        } else if (!sink(context, c.replacement.data(), c.replacement.size())) {
            return false;
        }
    }
    return convertBytes(c, bytes, n, atEnd, sink, context);
}

char* nameInShiftJis(const char* name) {
    std::size_t n = std::strlen(name);
    bool ascii = true;
    for (std::size_t i = 0; i < n && ascii; ++i) ascii = static_cast<unsigned char>(name[i]) < 0x80;
    const char* codeset = ascii ? nullptr : localeCharacterSet();
    if (codeset == nullptr) return dupString(name);
    iconv_t cd = iconv_open("CP932", codeset);
    if (cd == kNoConverter) return dupString(name);
    // A character of CP932 takes at most two bytes, and no character set takes less than one for it.
    HeapPtr<char> out(static_cast<char*>(checkedMalloc(2 * n + 1)));
    char* src = const_cast<char*>(name);
    std::size_t left = n;
    char* dst = out.get();
    std::size_t room = 2 * n;
    bool whole = iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1) && left == 0 &&
                 iconv(cd, nullptr, nullptr, &dst, &room) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!whole) return dupString(name);
    *dst = '\0';
    return dupStringN(out.get(), static_cast<std::size_t>(dst - out.get()));
}

}  // namespace kanvet
