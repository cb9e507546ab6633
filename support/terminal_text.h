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

// Shows one piece of Shift-JIS text on a terminal through c, which shows text but obeys no commands:
// converted as convertForTerminal converts it (passed on as it is when c is closed, a lead byte that no
// trail byte follows then shown as the replacement), each control byte other than TAB in caret notation
// ("^[" for ESC, "^@" for the zero byte, "^?" for DEL). With lineEnds CR LF and LF alone are the end of
// a line and shown as CR LF (a CR that no LF follows in the piece is text, "^M"); without, they are text
// ("^M^J"). A lead byte right before a control byte is no character.
bool showOnTerminal(TerminalConversion& c, std::string_view piece, bool atEnd, bool lineEnds, TextSink sink,
                    void* context);
// Shows text that is in the terminal's characters already (c only tells whether it converts): control
// bytes other than TAB and LF in caret notation, and in UTF-8 the characters U+0080-U+009F as
// "<U+0080>" and the like. When c is closed the text is Shift-JIS: a lead byte right before a byte shown
// in caret notation is no character, shown as the replacement, so that the caret form stands whole.
bool showLocaleTextOnTerminal(const TerminalConversion& c, std::string_view text, TextSink sink, void* context);
// Returns the number of columns Shift-JIS text takes at most when a terminal shows it: a double-byte
// character, a byte that is no character and a control byte in caret notation two, a TAB eight, any
// other byte one.
std::size_t terminalColumns(std::string_view sjis);
// Returns the longest start of sjis that ends at a character and takes at most columns columns.
std::string_view firstColumns(std::string_view sjis, std::size_t columns);
// Returns the longest end of sjis that starts at a character and takes at most columns columns.
std::string_view lastColumns(std::string_view sjis, std::size_t columns);

// Returns a new text: name converted from the locale's character set to CP932 when it holds a byte above
// 0x7F and the whole of it converts (a Shift-JIS locale leaves it as it is), else a copy of its bytes.
char* nameInShiftJis(const char* name);

}  // namespace kanvet
