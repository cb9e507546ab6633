// Shift-JIS text shown byte for byte in a terminal's characters, and file names made into Shift-JIS text.
#pragma once

#include <cstddef>
#include <string_view>

namespace kanvet {

// Receives converted bytes; returns false when they could not be written.
using TextSink = bool (*)(void* context, const char* bytes, std::size_t n);

// The conversion of one stream's text for its terminal, kept from one piece of the text to the next.
struct TerminalConversion {
    bool open = false;      // text is converted from CP932 to the locale's character set
    bool carrying = false;  // the previous piece ended in a lead byte
    char carry = 0;         // that lead byte
};

// Sets c up for the locale's character set (the C and POSIX locales count as UTF-8); returns false, leaving
// c closed, when text needs no conversion (a Shift-JIS locale) or none can be made (another character
// set without its iconv converter, which the run refuses at its start).
bool openTerminalConversion(TerminalConversion& c);
// Releases the converter of c; c is closed afterwards (closing a closed one does nothing).
void closeTerminalConversion(TerminalConversion& c);
// Returns true when c converts text.
inline bool terminalConversionOpen(const TerminalConversion& c) { return c.open; }

// Converts one piece of Shift-JIS text through c and hands the result to sink; returns false as soon as
// the sink fails. A lead byte followed by a trail byte (0x40-0x7E, 0x80-0xFC) is one character, shown as
// the replacement when it has none; a lead byte followed by any other byte is the replacement alone and
// that byte is shown as itself; any other byte without a character is one replacement. A lead byte that
// ends the piece waits for the next piece, unless atEnd says that the text ends there.
bool convertForTerminal(TerminalConversion& c, std::string_view piece, bool atEnd, TextSink sink, void* context);

// Returns a new text: name converted from the locale's character set to CP932 when it holds a byte above
// 0x7F and the whole of it converts (a Shift-JIS locale leaves it as it is), else a copy of its bytes.
char* nameInShiftJis(const char* name);

}  // namespace kanvet
