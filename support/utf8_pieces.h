// Reading a UTF-8 input in pieces that never end inside a character, with a leading byte order mark skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/line_reader.h"
#include "support/memory.h"
#include "support/text_buffer.h"

namespace kanvet {

// What the reader keeps between pieces of one input.
struct Utf8PieceState {
    char held[4] = {};           // the start of a character cut off at the end of the last piece
    std::size_t heldLength = 0;  // 0 to 3
    bool started = false;        // the first piece has been read
    bool stoppedAtLimit = false; // the read of the last piece stopped at the limit (before any held back)
};

// Reads the next piece of in into buf as readLineInto does (at most limit - 1 bytes, up to and
// including a line feed, terminated), but a piece that stops at the limit holds back a character
// whose continuation bytes are not all in it; they begin the next piece, and until then in.heldBack
// counts them, so that they are not counted as read. Before the first piece a
// UTF-8 byte order mark is skipped. Returns the bytes stored, or -1 when the input is exhausted.
long readUtf8Piece(InputStream& in, Utf8PieceState& state, char* buf, std::size_t limit);

// Whole lines of a UTF-8 input converted to CP932 in one go where they lie in the input's buffer,
// each then delivered twice: its CP932 form from converted (as a Shift-JIS input's line is read)
// and its text from the input (takeUtf8StretchLine), which delivers exactly the piece that
// readUtf8Piece would.
struct Utf8Stretch {
    TextBuffer cp932;             // the CP932 form of the stretch's lines, line ends included
    InputStream converted;        // reads cp932
    HeapPtr<std::uint32_t> ends;  // where each line ends in the input's buffer: after its line feed
    std::size_t room = 0;         // entries ends has room for
    std::size_t lines = 0;        // lines of the stretch
    std::size_t next = 0;         // the next line to take; the stretch is used up at lines
    std::uint64_t slowUntil = 0;  // a piece that starts before this much of the input is consumed
                                  // is read by readUtf8Piece: its line is one a stretch does not take
};

// Starts a stretch at the next byte that in holds, when no character is held back for the next
// piece and at least one whole line there qualifies: every line up to the first that does not. A
// line qualifies when it ends with a line feed (a CR right before it allowed) within limit - 1
// bytes and holds no other byte up to 0x1A but TAB; the lines must convert to CP932. Never reads
// the input. Returns false (and notes how far readUtf8Piece must read) when no stretch starts.
bool startUtf8Stretch(InputStream& in, const Utf8PieceState& state, std::size_t limit, Utf8Stretch& stretch);
// Takes the next line of the stretch out of in, counting its bytes as consumed; returns its text
// without its line end, where it lies in in's buffer.
std::string_view takeUtf8StretchLine(InputStream& in, Utf8Stretch& stretch);
// Forgets the stretch (for a new input: nothing of it is delivered).
void clearUtf8Stretch(Utf8Stretch& stretch);

}  // namespace kanvet
