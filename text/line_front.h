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
};

// Reads the next line of in and splits it into table. A line that lies whole in the buffer held,
// has no CR but one before its line feed, no 0x1A, NUL or double quote, and fits the limit is
// found and split where it lies; any other line takes the full route: readLineInto into line
// (limit bytes, as it reads) and splitFieldsForCheck there. Returns false at the end of the input.
bool readSplitLine(InputStream& in, LineMarks& marks, char* line, std::size_t limit, FieldTable& table,
                   FrontLine& out);
// The full route alone: readLineInto into line, then splitFieldsForCheck. Returns false at the end.
bool readSplitLineFully(InputStream& in, char* line, std::size_t limit, FieldTable& table, FrontLine& out);

}  // namespace kanvet
