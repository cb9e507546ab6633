// The line front end: the read buffer classified 64 bytes at a time into masks of line feeds, of
// field separators that are not the second byte of a pair and of the bytes that need the full
// route, from which each line is found and split where it lies in the buffer, without a copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/line_reader.h"
#include "support/memory.h"
#include "text/split.h"

namespace kanvet {

// The masks of the bytes a stream's buffer holds from base on, one bit a byte, 64 to a word.
struct LineMarks {
    HeapPtr<std::uint64_t> lineFeeds;
    HeapPtr<std::uint64_t> separators;  // separators that end a field: not the second byte of a pair
    HeapPtr<std::uint64_t> stops;       // CR, 0x1A, NUL and the double quote
    std::size_t words = 0;              // room in each mask
    const InputStream* stream = nullptr;
    std::uint64_t fill = 0;  // the stream's fill the masks were made for
    std::size_t base = 0;    // the buffer offset of bit 0
    std::size_t end = 0;     // the buffer offset after the last byte classified
    bool midLine = false;    // the last piece delivered did not end its line
};

// One line (or piece of a line) as the front end delivers it, split into a field table.
struct FrontLine {
    char* text = nullptr;     // its first byte: in the stream's buffer, or in the caller's line buffer
    std::size_t length = 0;   // its bytes, the line end not counted (a CR before the line feed neither)
    bool endsLine = false;    // it ended with a line feed
    bool inPlace = false;     // text lies in the stream's buffer (and has no terminator)
    int fieldCount = 0;       // rows of the table that hold its fields
    std::size_t pieceLength;  // what readLineInto would have returned: the bytes stored, line feed included
    bool crCut = false;       // in place, the CR of its CR LF was cut by the split (a quoted line's full walk)
};

namespace line_front {

// Returns the 64 bits of the mask from the offset from on (bit 0 for from); those past the bytes
// classified are 0.
inline std::uint64_t windowAt(const std::uint64_t* mask, std::size_t from) {
    const std::size_t w = from / 64;
    const unsigned shift = static_cast<unsigned>(from % 64);
    // The second word's part, shifted in two steps so that a shift of 0 takes none of it.
    return mask[w] >> shift | (mask[w + 1] << 1) << (63 - shift);
}

// Splits a line of fewer than 64 bytes from the offset from on, whose line end begins length bytes
// after it, at the separators marked; returns the field count.
inline int splitShort(const LineMarks& marks, char* text, std::size_t from, std::size_t length, FieldTable& table) {
    std::uint64_t bits = windowAt(marks.separators.get(), from) & ((std::uint64_t{1} << length) - 1);
    int k = 0;
    table.rows[0].start = text;
    for (; bits != 0; bits &= bits - 1) {
        char* c = text + byte_scan::lowestBit(bits);
        FieldEntry& row = table.rows[k];
        row.charCount = -1;
        row.byteLength = static_cast<std::int32_t>(c - row.start);
        row.separator = static_cast<std::uint8_t>(*c);
        ++k;
        table.rows[k].start = c + 1;
    }
    FieldEntry& last = table.rows[k];
    last.charCount = -1;
    last.separator = 0;
    last.byteLength = static_cast<std::int32_t>(text + length - last.start);
    return k + 1;
}

}  // namespace line_front

// Reads the next line of in and splits it into table. A line that lies whole in the buffer held,
// has no CR but one before its line feed, no 0x1A or NUL, and fits the limit is found and split
// where it lies (one with a double quote by splitFields, its line end made a line feed); any other
// line takes the full route: readLineInto into line (limit bytes, as it reads) and
// splitFieldsForCheck there. Returns false at the end of the input.
bool readSplitLineAnyway(InputStream& in, LineMarks& marks, char* line, std::size_t limit, FieldTable& table,
                         FrontLine& out);

// Does what readSplitLineAnyway does; the common line (shorter than 64 bytes, in bytes classified
// already, with nothing that needs the full route) is taken here, inline.
inline bool readSplitLine(InputStream& in, LineMarks& marks, char* line, std::size_t limit, FieldTable& table,
                          FrontLine& out) {
    if (!marks.midLine && in.begin != in.end && marks.fill == in.fill && marks.stream == &in &&
        in.begin >= marks.base && in.end == marks.end) {
        const std::size_t from = in.begin - marks.base;
        const std::uint64_t lineFeeds = line_front::windowAt(marks.lineFeeds.get(), from);
        const auto offset = static_cast<unsigned>(byte_scan::lowestBit(lineFeeds | std::uint64_t{1} << 63));
        char* const text = reinterpret_cast<char*>(in.buffer + in.begin);
        std::uint64_t stops = line_front::windowAt(marks.stops.get(), from) & ((std::uint64_t{1} << offset) - 1);
        std::size_t length = offset;
        // A CR right before the line feed is part of the line end (stops is 0 on an empty line).
        if (stops != 0 && stops == std::uint64_t{1} << (offset - 1) && text[offset - 1] == '\r') {
            stops = 0;
            length = offset - 1;
        }
        // The line feed marked among the next 64 bytes, a line that fits the limit with it.
        if (lineFeeds != 0 && stops == 0 && offset + 1 < limit) {
            out.fieldCount = line_front::splitShort(marks, text, from, length, table);
            in.begin += offset + 1;
            in.consumed += offset + 1;
            in.zeroInLine = false;  // a zero byte is a stop: a line split in place holds none
            out.text = text;
            out.length = length;
            out.pieceLength = length + 1;
            out.endsLine = true;
            out.inPlace = true;
            out.crCut = false;
            return true;
        }
    }
    return readSplitLineAnyway(in, marks, line, limit, table, out);
}

// The full route alone: readLineInto into line, then splitFieldsForCheck. Returns false at the end.
bool readSplitLineFully(InputStream& in, char* line, std::size_t limit, FieldTable& table, FrontLine& out);

// Makes the masks of whole words of 64 bytes be made 32 bytes at a time when wide is true and the
// processor can (as they are from the start), else sixteen; both give the same masks. Returns true
// when they are made 32 at a time.
bool chooseWideLineMarks(bool wide);
// Forgets the choice of chooseWideLineMarks: the next masks are made as at the start.
void resetLineFrontState();

}  // namespace kanvet
