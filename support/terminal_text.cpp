// Shift-JIS text for terminals and file names for Shift-JIS text, through the codec's tables with the
// pairing rules applied byte by byte, so that nothing is swallowed and a character split between two
// writes stays whole.
#include "support/terminal_text.h"

#include <iconv.h>

#include <cstring>

#include "support/memory.h"
#include "support/sjis_bytes.h"
#include "support/text_buffer.h"
#include "support/text_codec.h"

namespace kanvet {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Returns the length of the bytes that begin at a character boundary and end at one: all of them, or
// all but a lead byte at the end that waits for its trail byte.
std::size_t wholeCharacters(const char* bytes, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        if (!isLeadByte(static_cast<unsigned char>(bytes[i]))) {
            ++i;
        } else if (i + 1 == n) {
            return i;
        } else {
            i += isTrailByte(static_cast<unsigned char>(bytes[i + 1])) ? 2 : 1;
        }
    }
    return n;
}

// Converts bytes that begin at a character boundary and hands the result to sink; returns false when the
// sink fails. A lead byte at the end is kept in c unless atEnd.
bool convertBytes(TerminalConversion& c, const char* bytes, std::size_t n, bool atEnd, TextSink sink, void* context) {
    std::size_t whole = atEnd ? n : wholeCharacters(bytes, n);
    if (whole < n) {
        c.carry = bytes[whole];
        c.carrying = true;
    }
    if (whole == 0) return true;
    static TextBuffer text;  // kept between calls: a terminal gets many short texts
    text.clear();
    appendCp932ForLocale(std::string_view(bytes, whole), text);
    return text.length == 0 || sink(context, text.view().data(), text.length);
}

}  // namespace

bool openTerminalConversion(TerminalConversion& c) {
    closeTerminalConversion(c);
    LocaleCharset charset = localeCharset();
    c.open = charset == LocaleCharset::Utf8 || (charset == LocaleCharset::Other && localeConversionReady());
    return c.open;
}

void closeTerminalConversion(TerminalConversion& c) {
    c.open = false;
    c.carrying = false;
}

bool convertForTerminal(TerminalConversion& c, std::string_view piece, bool atEnd, TextSink sink, void* context) {
    const char* bytes = piece.data();
    std::size_t n = piece.size();
    if (c.carrying) {
        if (n == 0 && !atEnd) return true;
        c.carrying = false;
        const char pair[2] = {c.carry, n > 0 ? bytes[0] : '\0'};
        bool paired = n > 0 && isTrailByte(static_cast<unsigned char>(bytes[0]));
        // A lead byte without its trail byte is shown alone as the replacement character.
        if (!convertBytes(c, pair, paired ? 2 : 1, true, sink, context)) return false;
        if (paired) {
            ++bytes;
            --n;
        }
    }
    return convertBytes(c, bytes, n, atEnd, sink, context);
}

char* nameInShiftJis(const char* name) {
    std::size_t n = std::strlen(name);
    bool ascii = true;
    for (std::size_t i = 0; i < n && ascii; ++i) ascii = static_cast<unsigned char>(name[i]) < 0x80;
    LocaleCharset charset = localeCharset();
    if (ascii || charset == LocaleCharset::Cp932) return dupString(name);
    TextBuffer utf8;
    if (charset == LocaleCharset::Other) {
        // Through UTF-8: the locale's converter, then the table.
        iconv_t cd = iconv_open("UTF-8", localeCodeset());
        if (cd == kNoConverter) return dupString(name);
        char* src = const_cast<char*>(name);
        std::size_t left = n;
        // No character takes more than four bytes of UTF-8, and none less than one in any set.
        char* dst = utf8.reserve(4 * n + 1);
        std::size_t room = 4 * n;
        bool whole = iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1) && left == 0 &&
                     iconv(cd, nullptr, nullptr, &dst, &room) != static_cast<std::size_t>(-1);
        iconv_close(cd);
        if (!whole) return dupString(name);
        utf8.length = static_cast<std::size_t>(dst - utf8.block.get());
    } else {
        utf8.append(name, n);
    }
    TextBuffer sjis;
    if (!appendUtf8AsCp932(utf8.view(), sjis)) return dupString(name);
    return dupStringN(sjis.view().data(), sjis.length);
}

}  // namespace kanvet
