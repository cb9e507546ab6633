// UTF-8 pieces: the line reader's pieces with an incomplete character at a full piece's end held back.
#include "support/utf8_pieces.h"

#include <cstring>
#include <string_view>

#include "support/byte_scan.h"
#include "support/text_codec.h"

namespace kanvet {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The bytes a stretch looks at: every byte up to 0x1A but TAB. They hold the line feed and all
// that readUtf8Piece treats apart (CR, 0x1A, the zero byte); the rare other control bytes are left
// to it too.
using StretchStops = byte_scan::InRanges<0x00, 0x08, 0x0A, 0x1A>;

// The whole lines at the start of [p, p + n) that a stretch takes (see startUtf8Stretch).
struct QualifiedLines {
    std::size_t length = 0;  // their bytes, the last line feed included
    std::size_t count = 0;   // lines
    bool stopped = false;    // a line was refused (else the bytes after length hold no line feed)
};

// Returns the lines that qualify at p, of n bytes, for pieces of at most limit - 1 bytes; the
// offset after each one's line feed goes to ends (room for n entries), plus base.
QualifiedLines qualifiedLines(const char* p, std::size_t n, std::size_t limit, std::uint32_t* ends,
                              std::size_t base) {
    QualifiedLines lines;
    std::size_t lineStart = 0;
    for (std::size_t block = 0; block < n; block += byte_scan::kBlock) {
        for (unsigned mask = byte_scan::maskAt<StretchStops>(p, p + block, p + n); mask != 0; mask &= mask - 1) {
            const std::size_t at = block + static_cast<std::size_t>(byte_scan::lowestBit(mask));
            if (p[at] == '\r' && at + 1 < n && p[at + 1] == '\n') continue;
            // A line with its line end (a CR counted) fits the piece: readUtf8Piece reads it whole.
            if (p[at] != '\n' || at + 1 - lineStart > limit - 1) {
                lines.stopped = true;
                return lines;
            }
            lineStart = at + 1;
            lines.length = lineStart;
            ends[lines.count++] = static_cast<std::uint32_t>(base + lineStart);
        }
    }
    return lines;
}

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

bool startUtf8Stretch(InputStream& in, const Utf8PieceState& state, std::size_t limit, Utf8Stretch& stretch) {
    if (!state.started || state.heldLength != 0 || in.begin == in.end || in.consumed < stretch.slowUntil) return false;
    const char* const p = reinterpret_cast<const char*>(in.buffer + in.begin);
    const std::size_t n = in.end - in.begin;
    if (stretch.room < n) {
        stretch.ends.reset(static_cast<std::uint32_t*>(checkedMalloc(n * sizeof(std::uint32_t))));
        stretch.room = n;
    }
    const QualifiedLines lines = qualifiedLines(p, n, limit, stretch.ends.get(), in.begin);
    if (lines.length == 0) {
        // The first line is left to readUtf8Piece, up to its line feed when it lies in the buffer.
        std::size_t until = n;
        if (lines.stopped)
            if (const void* lf = std::memchr(p, '\n', n)) until = static_cast<std::size_t>(static_cast<const char*>(lf) - p) + 1;
        stretch.slowUntil = in.consumed + until;
        return false;
    }
    stretch.cp932.clear();
    if (!appendUtf8LinesAsCp932(std::string_view(p, lines.length), stretch.cp932)) {
        // A line that does not convert is among them: each of them is read as a piece.
        stretch.slowUntil = in.consumed + lines.length;
        return false;
    }
    openMemoryStream(stretch.converted, reinterpret_cast<unsigned char*>(stretch.cp932.block.get()),
                     stretch.cp932.length);
    stretch.lines = lines.count;
    stretch.next = 0;
    return true;
}

std::string_view takeUtf8StretchLine(InputStream& in, Utf8Stretch& stretch) {
    const char* const p = reinterpret_cast<const char*>(in.buffer + in.begin);
    const std::size_t end = stretch.ends.get()[stretch.next++];
    const std::size_t taken = end - in.begin;
    in.begin = end;
    in.consumed += taken;
    in.zeroInLine = false;
    // The line end: the line feed, and a CR right before it.
    const std::size_t length = taken - 1 - (taken >= 2 && p[taken - 2] == '\r' ? 1 : 0);
    return {p, length};
}

void clearUtf8Stretch(Utf8Stretch& stretch) {
    stretch.lines = stretch.next = 0;
    stretch.slowUntil = 0;
}

}  // namespace kanvet
