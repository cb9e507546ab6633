// The entry of a line: its fields split again, the notation read as the quoting convention reads it.
#include "check/line_entry.h"

#include <cstring>

#include "support/byte_scan.h"
#include "support/memory.h"
#include "text/quotes.h"
#include "text/split.h"

namespace kanvet {

namespace {

// The field table of the entries; made on first use and kept, as the line check keeps its own.
FieldTable& entryFieldTable() {
    static FieldTable* table = static_cast<FieldTable*>(checkedCalloc(sizeof(FieldTable)));
    return *table;
}

// Returns true when [first, end) holds a double quote. Up to 32 bytes, as most readings and
// notations take, are read as one or two blocks of sixteen within [first, lineEnd) (end <= lineEnd).
bool holdsQuote(const char* first, const char* end, const char* lineEnd) {
    using Quote = byte_scan::AnyOf<'"'>;
    const std::ptrdiff_t n = end - first;
    if (n <= 2 * byte_scan::kBlock && lineEnd - first >= byte_scan::kBlock) {
        const unsigned front = byte_scan::blockMask<Quote>(first);
        if (n <= byte_scan::kBlock) return (front & ((1u << n) - 1)) != 0;
        return (front | byte_scan::blockMask<Quote>(end - byte_scan::kBlock)) != 0;
    }
    return std::memchr(first, '"', static_cast<std::size_t>(n)) != nullptr;
}

// Makes in made the entry of a standard line whose reading or notation holds a quote; returns it.
[[gnu::noinline]] std::string_view makeQuotedEntry(const FieldEntry& reading, const FieldEntry& notation,
                                                   std::string_view partsOfSpeech, TextBuffer& made) {
    const auto readingLength = static_cast<std::size_t>(reading.byteLength);
    const auto notationLength = static_cast<std::size_t>(notation.byteLength);
    made.clear();
    made.append(reading.start, readingLength);
    const std::size_t afterReading = made.length;
    made.push('\t');
    // The quote rules read a terminated text: the notation is copied behind the entry so far, read
    // there in place and the entry cut to its result.
    const std::size_t at = made.length;
    char* text = made.reserve(notationLength + 1);
    std::memcpy(text, notation.start, notationLength);
    text[notationLength] = '\0';
    if (std::memchr(text, '"', notationLength) != nullptr) {
        stripQuotes(text);
        unescapeQuotesInPlace(text);
    }
    const std::size_t readLength = std::strlen(text);
    made.length = at + readLength;
    const std::size_t afterNotation = made.length;
    made.push(':');
    made.append(partsOfSpeech);
    char* bytes = made.block.get();
    if (std::memchr(bytes, '\t', readingLength) != nullptr || std::memchr(bytes + at, ':', readLength) != nullptr) {
        bytes[afterReading] = '\0';
        bytes[afterNotation] = '\0';
    }
    return made.view();
}

}  // namespace

bool splitLineEntry(const FieldTable& table, int count, std::string_view& entry, TextBuffer& made) {
    return splitLineEntryOfKind(table, count, matchTemplate(table, count), entry, made);
}

bool splitLineEntryOfKind(const FieldTable& table, int count, LineKind kind, std::string_view& entry, TextBuffer& made) {
    const char* line = table.rows[0].start;
    const FieldEntry& last = table.rows[count - 1];
    const char* end = last.start + last.byteLength;
    if (kind == Compound || kind == Ai) {
        entry = std::string_view(line, static_cast<std::size_t>(end - line));
        return true;
    }
    if (kind != Standard) return false;
    const FieldEntry& notation = table.rows[1];
    const char* notationEnd = notation.start + notation.byteLength;
    // Most readings and notations hold no quote: the entry is then the line's own bytes.
    if (!holdsQuote(line, notationEnd, end)) {
        entry = std::string_view(line, static_cast<std::size_t>(end - line));
        return true;
    }
    const char* partsOfSpeech = notationEnd + 1;
    entry = makeQuotedEntry(table.rows[0], notation,
                            std::string_view(partsOfSpeech, static_cast<std::size_t>(end - partsOfSpeech)), made);
    return true;
}

bool lineEntry(char* line, std::size_t length, std::string_view& entry, TextBuffer& made) {
    const char* end = line + length - (length > 0 && line[length - 1] == '\n' ? 1 : 0);
    FieldTable& table = entryFieldTable();
    int count = splitFieldsForCheck(line, length, table);
    // The split stops at the first NUL: a line that holds one ends before its end.
    const FieldEntry& last = table.rows[count - 1];
    if (last.start + last.byteLength != end) return false;
    return splitLineEntry(table, count, entry, made);
}

bool appendLineEntry(char* line, std::size_t length, TextBuffer& entry) {
    std::string_view view;
    TextBuffer made;
    if (!lineEntry(line, length, view, made)) return false;
    entry.append(view);
    return true;
}

bool appendSplitLineEntry(const FieldTable& table, int count, TextBuffer& entry) {
    std::string_view view;
    TextBuffer made;
    if (!splitLineEntry(table, count, view, made)) return false;
    entry.append(view);
    return true;
}

}  // namespace kanvet
