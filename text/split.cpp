// Splitting a line into fields, and recognising the kind of a line from its separators.
#include "text/split.h"

#include <cstdint>
#include <iterator>

#include "support/byte_scan.h"
#include "support/sjis.h"

namespace kanvet {

namespace {

// What a byte means to the splitter; one table look-up per byte of the hot walk.
enum ByteRole : std::uint8_t {
    OrdinaryByte = 0,
    SeparatorByte = 1,  // ";", ":", "|", "/" and TAB end a field
    QuoteByte = 2,      // the double quote
    LeadByte = 3,       // a lead byte of a double-byte character: takes the byte after it
    LineEndByte = 4,    // NUL and the line feed end the line
};

// Returns the role of every byte value.
constexpr auto makeByteRoles() {
    struct Table {
        ByteRole role[256] = {};
    } t;
    for (unsigned b = 0; b < 256; ++b)
        if (isLeadByte(static_cast<unsigned char>(b))) t.role[b] = LeadByte;
    for (unsigned b = 0; b < 256; ++b)
        if (FieldSeparatorBytes::test(static_cast<unsigned char>(b))) t.role[b] = SeparatorByte;
    t.role[static_cast<unsigned char>('"')] = QuoteByte;
    t.role[0] = LineEndByte;
    t.role[static_cast<unsigned char>('\n')] = LineEndByte;
    return t;
}

constexpr auto kByteRoles = makeByteRoles();


// Returns the role of the byte at p.
inline ByteRole roleAt(const char* p) { return kByteRoles.role[static_cast<unsigned char>(*p)]; }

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

    for (;;) {
        ByteRole role = roleAt(p);
        // Ordinary characters, the bulk of every line, only count and clear the just-closed state.
        // One predictable branch serves single- and double-byte characters alike: a lead byte
        // takes the byte after it, unless that byte ends the line (a lead byte before the line
        // feed or the terminator is a character of its own).
        if (role <= LeadByte && role != SeparatorByte && role != QuoteByte) {
            justClosed = false;
            p += 1 + (role == LeadByte && roleAt(p + 1) != LineEndByte);
            ++c;
            continue;
        }
        if (role == LineEndByte) break;
        if (role == SeparatorByte) {
            if ((!inQuotes || justClosed) && k + 1 < kFieldTableRows) {
                // A full table records no more rows: the rest of the line belongs to its last row.
                FieldEntry& row = table.rows[k];
                row.charCount = c;
                row.byteLength = static_cast<std::int32_t>(p - row.start);
                row.separator = static_cast<std::uint8_t>(*p);
                ++k;
                table.rows[k].start = p + 1;
                inQuotes = false;
                justClosed = false;
                ++p;
                c = 0;
                continue;
            }
            // A separator inside quotes is field text; it leaves the just-closed state as it is.
        } else {  // the double quote
            justClosed = false;
            if (c == 0) {
                inQuotes = true;
            } else if (p[1] == '"') {
                ++p;  // a doubled quote is field text and never closes the field
                ++c;
            } else {
                justClosed = true;
            }
        }
        ++p;
        ++c;
    }

    if (*p == '\n') *p = '\0';
    FieldEntry& last = table.rows[k];
    last.charCount = c;
    last.separator = 0;
    last.byteLength = static_cast<std::int32_t>(p - last.start);
    return k + 1;
}

int splitFieldsForCheck(char* line, std::size_t length, FieldTable& table) {
    // The line is looked at 64 bytes at a time: masks of its separators, of the bytes that end
    // the walk, and of its lead bytes, from which the bytes that are second bytes of a pair
    // follow. Lines with quotes or a very large number of separators take the full walk.
    using Stops = byte_scan::AnyOf<'"', '\n', 0>;
    constexpr std::ptrdiff_t kChunk = 4 * byte_scan::kBlock;
    char* const end = line + length;  // the terminator
    char* p = end;                    // where the line ends: the terminator unless found earlier
    int k = 0;
    table.rows[0].start = line;
    bool carry = false;
    for (char* chunk = line; chunk < end && p == end; chunk += kChunk) {
        std::uint64_t separators = 0, stops = 0, leads = 0;
        for (int j = 0; j < 4 && chunk + j * byte_scan::kBlock < end; ++j) {
            const char* block = chunk + j * byte_scan::kBlock;
            const int shift = j * static_cast<int>(byte_scan::kBlock);
            separators |= std::uint64_t{byte_scan::maskAt<FieldSeparatorBytes>(line, block, end)} << shift;
            stops |= std::uint64_t{byte_scan::maskAt<Stops>(line, block, end)} << shift;
            leads |= std::uint64_t{byte_scan::maskAt<LeadByteSet>(line, block, end)} << shift;
        }
        // A separator that is the second byte of a pair is field text. A quote anywhere sends
        // the line to the full walk, and a line feed or NUL always ends the line.
        std::uint64_t hits = (separators & ~byte_scan::pairSecondBytes(leads, &carry)) | stops;
        for (; hits != 0; hits &= hits - 1) {
            char* c = chunk + byte_scan::lowestBit(hits);
            unsigned char b = static_cast<unsigned char>(*c);
            if (b == '"' || k + 2 >= kFieldTableRows) return splitFields(line, table);
            if (b == '\n' || b == 0) {
                p = c;
                break;
            }
            FieldEntry& row = table.rows[k];
            row.charCount = -1;
            row.byteLength = static_cast<std::int32_t>(c - row.start);
            row.separator = b;
            ++k;
            table.rows[k].start = c + 1;
        }
    }
    if (*p == '\n') *p = '\0';
    FieldEntry& last = table.rows[k];
    last.charCount = -1;
    last.separator = 0;
    last.byteLength = static_cast<std::int32_t>(p - last.start);
    return k + 1;
}

LineKind matchTemplateRows(const FieldTable& table, int fieldCount) {
    // An empty first field holds no character: the line is empty once its line feed is cut.
    const FieldEntry& first = table.rows[0];
    if (first.byteLength == 0 && first.separator == 0 && fieldCount < 2) return Comment;
    for (const LineTemplate& row : kLineTemplates)
        if (templateMatches(row, table, fieldCount)) return static_cast<LineKind>(row.values[0]);
    return Invalid;
}

}  // namespace kanvet
