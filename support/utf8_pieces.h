// Reading a UTF-8 input in pieces that never end inside a character, with a leading byte order mark skipped.
#pragma once

#include <cstddef>

#include "support/line_reader.h"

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

}  // namespace kanvet
