// UTF-8 pieces: the line reader's pieces with an incomplete character at a full piece's end held back.
#include "support/utf8_pieces.h"

#include <cstring>
#include <string_view>

#include "support/text_codec.h"

namespace kanvet {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace

long readUtf8Piece(InputStream& in, Utf8PieceState& state, char* buf, std::size_t limit) {
    std::size_t length = state.heldLength;
    if (length != 0) {
        std::memcpy(buf, state.held, length);
        state.heldLength = 0;
        in.heldBack = 0;
    }
    long n = readLineInto(in, buf + length, limit - length);
    if (n > 0) length += static_cast<std::size_t>(n);
    if (!state.started) [[unlikely]] {
        state.started = true;
        if (length >= 3 && std::memcmp(buf, kByteOrderMark, 3) == 0) {
            // The mark is skipped before the first read: the piece may still hold limit - 1 bytes after it.
            length -= 3;
            std::memmove(buf, buf + 3, length);
            if (length + 3 == limit - 1 && buf[length - 1] != '\n') {
                bool zero = in.zeroInLine;
                long more = readLineInto(in, buf + length, 4);
                if (more > 0) length += static_cast<std::size_t>(more);
                in.zeroInLine |= zero;
            }
            if (length == 0) n = -1;
        }
    }
    if (length == 0 && n < 0) {
        buf[0] = '\0';
        return -1;
    }
    state.stoppedAtLimit = length == limit - 1 && buf[length - 1] != '\n';
    if (state.stoppedAtLimit) {
        std::size_t tail = incompleteUtf8Tail(std::string_view(buf, length));
        if (tail > 0 && tail < length) {
            std::memcpy(state.held, buf + length - tail, tail);
            state.heldLength = tail;
            in.heldBack = tail;
            length -= tail;
        }
    }
    buf[length] = '\0';
    return static_cast<long>(length);
}

}  // namespace kanvet
