// The line front end: the read buffer classified 64 bytes at a time into masks of line feeds, of
// field separators that are not the second byte of a pair and of the bytes that need the full
// route, from which each line is found and split where it lies in the buffer, without a copy.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
    // The stream's fill for which the next line may be taken from the masks as they stand (the masks
    // were made for it, the last piece ended its line); kNoFill when it must take the full route.
    std::uint64_t liveFill = kNoFill;
    static constexpr std::uint64_t kNoFill = ~std::uint64_t{0};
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

// Returns the bits of the mask from the offset from on (bit 0 for from): at least the first 57 are
// the mask's, the rest 0. One unaligned load: the masks are read past their bytes classified.
inline std::uint64_t shortWindowAt(const std::uint64_t* mask, std::size_t from) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t bits;
        std::memcpy(&bits, reinterpret_cast<const unsigned char*>(mask) + from / 8, sizeof bits);
        return bits >> (from % 8);
    } else {
        return windowAt(mask, from) & (~std::uint64_t{0} >> 7);
    }
}

// Splits the line at text, whose separators are the bits set in bits (none at or past its length
// bytes), into table; returns the field count.
inline int splitShort(char* text, std::uint64_t bits, std::size_t length, FieldTable& table) {
    FieldEntry* row = table.rows;
    const char* start = text;
    int count = 1;
    for (; bits != 0; bits &= bits - 1) {
        char* c = text + byte_scan::lowestBit(bits);
        row->start = start;
        row->charCount = -1;
        row->separator = static_cast<std::uint8_t>(*c);
        row->byteLength = static_cast<std::int32_t>(c - start);
        ++row;
        ++count;
        start = c + 1;
    }
    row->start = start;
    row->charCount = -1;
    row->separator = 0;
    row->byteLength = static_cast<std::int32_t>(text + length - start);
    return count;
}

// A line taken from the masks by takeShortLine; text is nullptr when none was taken.
struct ShortLine {
    char* text = nullptr;
    std::size_t length = 0;  // its bytes without its line end (a CR before the line feed neither)
    int fieldCount = 0;
};

// Takes the line at in.begin when the masks were made for the bytes held and it is a common one:
// its line feed among the next 57 bytes, a limit it fits with its line end, no CR but one right
// before the line feed, no 0x1A, NUL or double quote. Splits it into table where it lies and takes
// it out of the stream; takes nothing (text nullptr) from any other line.
inline ShortLine takeShortLine(InputStream& in, const LineMarks& marks, std::size_t limit, FieldTable& table) {
    ShortLine line;
    if (marks.liveFill != in.fill || in.end != marks.end) return line;
    const std::size_t from = in.begin - marks.base;
    const std::uint64_t lineFeeds = shortWindowAt(marks.lineFeeds.get(), from);
    const auto offset = static_cast<unsigned>(byte_scan::lowestBit(lineFeeds | std::uint64_t{1} << 63));
    const std::uint64_t before = (std::uint64_t{1} << offset) - 1;
    const std::uint64_t stops = shortWindowAt(marks.stops.get(), from) & before;
    // Of the stops only one right before the line feed may be there, and only a CR (stops is 0 on
    // an empty line).
    if (lineFeeds == 0 || (stops & before >> 1) != 0 || offset + 1 >= limit) return line;
    char* const text = reinterpret_cast<char*>(in.buffer + in.begin);
    const bool crEnd = stops != 0;
    if (crEnd && text[offset - 1] != '\r') return line;
    const std::size_t length = offset - (crEnd ? 1 : 0);
    line.fieldCount =
        splitShort(text, shortWindowAt(marks.separators.get(), from) & ((std::uint64_t{1} << length) - 1), length, table);
    line.text = text;
    line.length = length;
    in.begin += offset + 1;
    in.consumed += offset + 1;
    in.zeroInLine = false;  // a zero byte is a stop: a line split in place holds none
    return line;
}

}  // namespace line_front

// Reads the next line of in and splits it into table. A line that lies whole in the buffer held,
// has no CR but one before its line feed, no 0x1A or NUL, and fits the limit is found and split
// where it lies (one with a double quote by splitFields, its line end made a line feed); any other
// line takes the full route: readLineInto into line (limit bytes, as it reads) and
// splitFieldsForCheck there. Returns false at the end of the input.
bool readSplitLineAnyway(InputStream& in, LineMarks& marks, char* line, std::size_t limit, FieldTable& table,
                         FrontLine& out);

// Does what readSplitLineAnyway does; the common line (takeShortLine's) is taken here, inline.
inline bool readSplitLine(InputStream& in, LineMarks& marks, char* line, std::size_t limit, FieldTable& table,
                          FrontLine& out) {
    const line_front::ShortLine taken = line_front::takeShortLine(in, marks, limit, table);
    if (taken.text == nullptr) return readSplitLineAnyway(in, marks, line, limit, table, out);
    out.text = taken.text;
    out.length = taken.length;
    out.pieceLength = taken.length + 1;
    out.endsLine = true;
    out.inPlace = true;
    out.crCut = false;
    out.fieldCount = taken.fieldCount;
    return true;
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
