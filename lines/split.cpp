// Splitting a line into fields, and recognising the kind of a line from its separators.
#include "lines/split.h"

#include <cstdint>

#include "support/sjis.h"

namespace {

// Returns true for the bytes that end a field: ";", ":", "|", "/" and TAB.
constexpr bool isSeparator(unsigned char b) {
    return b == ';' || b == ':' || b == '|' || b == '/' || b == '\t';
}

// Returns true for the bytes that end the line: NUL and the line feed.
constexpr bool endsLine(unsigned char b) { return b == '\0' || b == '\n'; }

// One line template: the kind, the separators a line of that kind shows from its start,
// then the end mark -1; the rest is 0.
struct LineTemplate {
    std::int16_t values[10];
};

constexpr std::int16_t kEnd = -1;

// Tried in this order; the four rows differ in their first separator.
constexpr LineTemplate kLineTemplates[] = {
    {{Standard, '\t', ':', kEnd}},
    {{Compound, '/', '\t', '/', ':', kEnd}},
    {{Ai, '|', '\t', ':', '|', ':', '|', kEnd}},
    {{Comment, ';', kEnd}},
};

// Returns true when the fields of the line show the template's separators in order.
bool templateMatches(const LineTemplate& row, const FieldTable& table, int fieldCount) {
    for (int i = 1; i < 10 && row.values[i] != kEnd; ++i) {
        int field = i - 1;
        if (field >= fieldCount) return false;
        if (table.rows[field].separator != static_cast<std::uint8_t>(row.values[i])) return false;
    }
    return true;
}

}  // namespace

int splitFields(char* line, FieldTable& table) {
    int k = 0;
    std::int32_t c = 0;
    bool inQuotes = false;
    bool justClosed = false;
    char* p = line;
    table.rows[0].start = line;

    while (!endsLine(static_cast<unsigned char>(*p))) {
        const unsigned char b = static_cast<unsigned char>(*p);
        bool fieldEnded = false;
        if (isSeparator(b) && (!inQuotes || justClosed) && k + 1 < kFieldTableRows) {
            // A full table records no more rows: the rest of the line belongs to its last row.
            FieldEntry& row = table.rows[k];
            row.charCount = c;
            row.byteLength = static_cast<std::int32_t>(p - row.start);
            row.separator = b;
            ++k;
            table.rows[k].start = p + 1;
            inQuotes = false;
            justClosed = false;
            fieldEnded = true;
        } else if (b == '"') {
            justClosed = false;
            if (c == 0) {
                inQuotes = true;
            } else if (p[1] == '"') {
                ++p;  // a doubled quote is field text and never closes the field
                ++c;
            } else {
                justClosed = true;
            }
        } else if (!isSeparator(b)) {
            justClosed = false;
        }

        // A lead byte takes the byte after it, unless that byte ends the line: a lead byte
        // before the line feed or the terminator is a character of its own.
        if (!fieldEnded && isLeadByte(b) && !endsLine(static_cast<unsigned char>(p[1])))
            p += 2;
        else
            p += 1;
        c = fieldEnded ? 0 : c + 1;
    }

    if (*p == '\n') *p = '\0';
    FieldEntry& last = table.rows[k];
    last.charCount = c;
    last.separator = 0;
    last.byteLength = static_cast<std::int32_t>(p - last.start);
    return k + 1;
}

LineKind matchTemplate(const FieldTable& table, int fieldCount) {
    const FieldEntry& first = table.rows[0];
    if (first.charCount == 0 && first.separator == 0 && fieldCount < 2) return Comment;
    for (const LineTemplate& row : kLineTemplates)
        if (templateMatches(row, table, fieldCount)) return static_cast<LineKind>(row.values[0]);
    return Invalid;
}
