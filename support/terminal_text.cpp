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

// What a terminal of a Shift-JIS locale is shown for a lead byte that no trail byte follows.
constexpr std::string_view kShiftJisReplacement = "?";

// Returns true for a byte that a terminal is shown in caret notation: a control byte other than TAB, and DEL.
constexpr bool isControlByte(unsigned char b) { return (b < 0x20 && b != '\t') || b == 0x7F; }

// Hands the caret notation of control byte b to sink: "^" and the byte with bit 6 flipped ("^[", "^?").
bool showCaret(unsigned char b, TextSink sink, void* context) {
    const char caret[2] = {'^', static_cast<char>(b ^ 0x40)};
    return sink(context, caret, 2);
}

// Settles the lead byte that ended the piece before, for a terminal that shows Shift-JIS itself: with
// the trail byte that begins these bytes it is one character, handed to sink whole (bytes and n move
// past that byte); else it is the replacement. Returns false when the sink fails.
bool passCarriedLead(TerminalConversion& c, const char*& bytes, std::size_t& n, TextSink sink, void* context) {
    c.carrying = false;
    if (n == 0 || !isTrailByte(static_cast<unsigned char>(bytes[0])))
        return sink(context, kShiftJisReplacement.data(), kShiftJisReplacement.size());
    const char pair[2] = {c.carry, bytes[0]};
    ++bytes;
    --n;
    return sink(context, pair, 2);
}

// Hands Shift-JIS bytes that hold no control byte to sink as they are, for a terminal that shows
// Shift-JIS itself; a lead byte that no trail byte follows is the replacement, and one that ends the
// piece waits for the next piece unless atEnd.
bool passShiftJis(TerminalConversion& c, const char* bytes, std::size_t n, bool atEnd, TextSink sink, void* context) {
    if (c.carrying) {
        if (n == 0 && !atEnd) return true;
        if (!passCarriedLead(c, bytes, n, sink, context)) return false;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!isLeadByte(static_cast<unsigned char>(bytes[i]))) continue;
        if (i + 1 < n && isTrailByte(static_cast<unsigned char>(bytes[i + 1]))) {
            ++i;
            continue;
        }
        if (i > start && !sink(context, bytes + start, i - start)) return false;
        start = i + 1;
        if (i + 1 == n && !atEnd) {
            c.carry = bytes[i];
            c.carrying = true;
            return true;
        }
        if (!sink(context, kShiftJisReplacement.data(), kShiftJisReplacement.size())) return false;
    }
    return n == start || sink(context, bytes + start, n - start);
}

// Shows Shift-JIS bytes that hold no control byte: converted when c is open, else as they are.
bool showText(TerminalConversion& c, std::string_view text, bool atEnd, TextSink sink, void* context) {
    if (terminalConversionOpen(c)) return convertForTerminal(c, text, atEnd, sink, context);
    return passShiftJis(c, text.data(), text.size(), atEnd, sink, context);
}

// How a byte of text in the terminal's characters is shown.
enum class LocaleShow {
    Itself,    // as it is
    Pair,      // with the trail byte after it, one Shift-JIS character
    LoneLead,  // a Shift-JIS lead byte before a byte shown in caret notation: the replacement
    C1,        // with the byte after it, a UTF-8 character U+0080-U+009F: "<U+0080>" and the like
    Caret,     // a control byte: caret notation
};

// Returns how the byte at i of text is shown: text in UTF-8 (utf8), in Shift-JIS (shiftJis) or in
// another character set. A Shift-JIS lead byte right before a control byte is no character: the
// terminal could pair it with the "^" of the caret form, a trail byte.
LocaleShow localeShowAt(std::string_view text, std::size_t i, bool utf8, bool shiftJis) {
    auto b = static_cast<unsigned char>(text[i]);
    const bool more = i + 1 < text.size();
    const auto next = static_cast<unsigned char>(more ? text[i + 1] : '\0');
    if (shiftJis && more && isLeadByte(b)) {
        if (isTrailByte(next)) return LocaleShow::Pair;
        return next != '\n' && isControlByte(next) ? LocaleShow::LoneLead : LocaleShow::Itself;
    }
    if (utf8 && more && b == 0xC2 && next >= 0x80 && next <= 0x9F) return LocaleShow::C1;
    return b != '\n' && isControlByte(b) ? LocaleShow::Caret : LocaleShow::Itself;
}

// Hands what the byte at i of text is shown as (what is not Itself or Pair) to sink.
bool showLocaleByte(LocaleShow what, std::string_view text, std::size_t i, TextSink sink, void* context) {
    auto b = static_cast<unsigned char>(text[i]);
    if (what == LocaleShow::LoneLead) return sink(context, kShiftJisReplacement.data(), kShiftJisReplacement.size());
    if (what == LocaleShow::Caret) return showCaret(b, sink, context);
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto code = static_cast<unsigned char>(text[i + 1]);
    const char shown[8] = {'<', 'U', '+', '0', '0', kHex[code >> 4], kHex[code & 0xF], '>'};
    return sink(context, shown, sizeof shown);
}

// Returns the columns of the Shift-JIS character (or byte) at p, and its length in *length.
std::size_t charColumns(const unsigned char* p, const unsigned char* end, std::size_t* length) {
    unsigned char b = *p;
    *length = 1;
    if (isLeadByte(b)) {
        if (end - p >= 2 && isTrailByte(p[1])) *length = 2;
        return 2;
    }
    if (b == '\t') return 8;
    if (isControlByte(b) || b == 0x80 || b == 0xA0 || b >= 0xFD) return 2;
    return 1;
}

}  // namespace

bool showOnTerminal(TerminalConversion& c, std::string_view piece, bool atEnd, bool lineEnds, TextSink sink,
                    void* context) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        auto b = static_cast<unsigned char>(piece[i]);
        if (!isControlByte(b)) continue;
        // The text before a control byte ends there: no trail byte follows a lead byte before it.
        if (!showText(c, piece.substr(start, i - start), true, sink, context)) return false;
        // The writer's line ends, CR LF, and LF alone stay line ends.
        bool lineEnd = lineEnds && (b == '\n' || (b == '\r' && i + 1 < piece.size() && piece[i + 1] == '\n'));
        if (lineEnd && b == '\r') ++i;
        start = i + 1;
        if (lineEnd) {
            if (!sink(context, "\r\n", 2)) return false;
        } else if (!showCaret(b, sink, context)) {
            return false;
        }
    }
    if (start == piece.size() && !(c.carrying && atEnd)) return true;
    return showText(c, piece.substr(start), atEnd, sink, context);
}

bool showLocaleTextOnTerminal(const TerminalConversion& c, std::string_view text, TextSink sink, void* context) {
    const bool utf8 = terminalConversionOpen(c) && localeCharset() == LocaleCharset::Utf8;
    // A closed conversion is a terminal that shows Shift-JIS itself.
    const bool shiftJis = !terminalConversionOpen(c);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        LocaleShow what = localeShowAt(text, i, utf8, shiftJis);
        if (what == LocaleShow::Itself) continue;
        if (what == LocaleShow::Pair) {
            ++i;
            continue;
        }
        if (i > start && !sink(context, text.data() + start, i - start)) return false;
        if (!showLocaleByte(what, text, i, sink, context)) return false;
        if (what == LocaleShow::C1) ++i;
        start = i + 1;
    }
    return start == text.size() || sink(context, text.data() + start, text.size() - start);
}

std::size_t terminalColumns(std::string_view sjis) {
    const auto* p = reinterpret_cast<const unsigned char*>(sjis.data());
    const unsigned char* const end = p + sjis.size();
    std::size_t columns = 0;
    for (std::size_t length = 0; p < end; p += length) columns += charColumns(p, end, &length);
    return columns;
}

std::string_view firstColumns(std::string_view sjis, std::size_t columns) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(sjis.data());
    const unsigned char* const end = begin + sjis.size();
    const unsigned char* p = begin;
    std::size_t used = 0;
    for (std::size_t length = 0; p < end; p += length) {
        std::size_t width = charColumns(p, end, &length);
        if (used + width > columns) break;
        used += width;
    }
    return sjis.substr(0, static_cast<std::size_t>(p - begin));
}

std::string_view lastColumns(std::string_view sjis, std::size_t columns) {
    std::size_t total = terminalColumns(sjis);
    if (total <= columns) return sjis;
    // The characters are found from the start (a byte alone cannot tell a lead byte from a trail byte):
    // the end begins at the first character after which at most columns columns are left.
    const auto* const begin = reinterpret_cast<const unsigned char*>(sjis.data());
    const unsigned char* const end = begin + sjis.size();
    const unsigned char* p = begin;
    for (std::size_t length = 0; p < end && total > columns; p += length) total -= charColumns(p, end, &length);
    return sjis.substr(static_cast<std::size_t>(p - begin));
}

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
