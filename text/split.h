// Splitting a line into fields at its separators, the line templates and the classification of a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "support/byte_scan.h"
#include "support/sjis_bytes.h"

namespace kanvet {

// One field of a split line; the text is byteLength bytes from start (not copied).
struct FieldEntry {
    const char* start;
    std::int32_t charCount;   // characters of the field text, quotes included
    std::uint8_t separator;   // the separator that ended the field; 0 for the last field
    std::int32_t byteLength;  // bytes of the field text, separator not included
};

// The bytes that end a field: ";", ":", "|", "/" and TAB (unless the second byte of a pair).
using FieldSeparatorBytes = byte_scan::AnyOf<';', ':', '|', '/', '\t'>;
// The lead bytes, sixteen at a time.
using LeadByteSet = byte_scan::InRanges<sjis_bytes::kLeadRanges[0].first, sjis_bytes::kLeadRanges[0].last,
                                        sjis_bytes::kLeadRanges[1].first, sjis_bytes::kLeadRanges[1].last>;
static_assert(std::size(sjis_bytes::kLeadRanges) == 2, "LeadByteSet tests two ranges");

constexpr int kFieldTableRows = 1024;

// The fields of one line. When it is full, further separators belong to the last row.
struct FieldTable {
    FieldEntry rows[kFieldTableRows];
};

enum LineKind : int {
    Invalid = 0,   // 不正行
    Comment = 1,   // コメント行
    Standard = 2,  // 標準行
    Compound = 3,  // 連語行
    Ai = 4,        // ＡＩ行
};

// Splits line into table (cutting its first line feed); returns the number of fields, at least 1.
int splitFields(char* line, FieldTable& table);
// Splits line as splitFields does, but leaves every character count at -1 (the line check needs
// none); faster on the lines without double quotes that make up most dictionaries. line[length]
// is the terminator; no byte after it is read.
int splitFieldsForCheck(char* line, std::size_t length, FieldTable& table);
// Returns the kind of a split line by the walk over every template.
LineKind matchTemplateRows(const FieldTable& table, int fieldCount);
// Returns the kind of a split line.
inline LineKind matchTemplate(const FieldTable& table, int fieldCount) {
    // Nearly every line is a standard one, told by its first two separators (the first template).
    if (fieldCount >= 2 && table.rows[0].separator == '\t' && table.rows[1].separator == ':') return Standard;
    return matchTemplateRows(table, fieldCount);
}

}  // namespace kanvet
