// The entry of a line: its fields split again, the notation read as the quoting convention reads it.
#include "check/line_entry.h"

#include <cstring>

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

// Appends the notation as the quoting convention reads it.
void appendNotation(const char* start, std::size_t length, TextBuffer& entry) {
    // Notations are a few bytes long: a plain loop finds a quote sooner than a call would.
    bool quoted = false;
    for (std::size_t i = 0; i < length && !quoted; ++i) quoted = start[i] == '"';
    if (!quoted) {
        entry.append(start, length);
        return;
    }
    // The quote rules read a terminated text: the notation is copied behind the entry so far,
    // read there in place and the entry cut to its result.
    std::size_t at = entry.length;
    char* text = entry.reserve(length + 1);
    std::memcpy(text, start, length);
    text[length] = '\0';
    stripQuotes(text);
    unescapeQuotesInPlace(text);
    entry.length = at + std::strlen(text);
}

}  // namespace

bool appendLineEntry(char* line, std::size_t length, TextBuffer& entry) {
    const char* end = line + length - (length > 0 && line[length - 1] == '\n' ? 1 : 0);
    FieldTable& table = entryFieldTable();
    int count = splitFieldsForCheck(line, length, table);
    // The split stops at the first NUL: a line that holds one ends before its end.
    const FieldEntry& last = table.rows[count - 1];
    if (last.start + last.byteLength != end) return false;
    return appendSplitLineEntry(table, count, entry);
}

bool appendSplitLineEntry(const FieldTable& table, int count, TextBuffer& entry) {
    const char* line = table.rows[0].start;
    const FieldEntry& last = table.rows[count - 1];
    const char* end = last.start + last.byteLength;
    LineKind kind = matchTemplate(table, count);
    if (kind == Compound || kind == Ai) {
        entry.append(line, static_cast<std::size_t>(end - line));
        return true;
    }
    if (kind != Standard) return false;
    const FieldEntry& reading = table.rows[0];
    const FieldEntry& notation = table.rows[1];
    const char* partsOfSpeech = notation.start + notation.byteLength + 1;
    const auto readingLength = static_cast<std::size_t>(reading.byteLength);
    const auto notationLength = static_cast<std::size_t>(notation.byteLength);
    const auto restLength = static_cast<std::size_t>(end - partsOfSpeech);
    if (std::memchr(notation.start, '"', notationLength) == nullptr) {
        // Most notations are not quoted: the entry is its three parts copied into room made once.
        char* p = entry.reserve(readingLength + notationLength + restLength + 2);
        std::memcpy(p, reading.start, readingLength);
        p += readingLength;
        *p++ = '\0';
        std::memcpy(p, notation.start, notationLength);
        p += notationLength;
        *p++ = '\0';
        std::memcpy(p, partsOfSpeech, restLength);
        entry.length += readingLength + notationLength + restLength + 2;
        return true;
    }
    entry.append(reading.start, readingLength);
    entry.push('\0');
    appendNotation(notation.start, notationLength, entry);
    entry.push('\0');
    entry.append(partsOfSpeech, restLength);
    return true;
}

}  // namespace kanvet
