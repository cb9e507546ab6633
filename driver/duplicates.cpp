// --duplicates in the run: each recorded input's names for code 10's detail, and the entry store asked
// for every line that passes.
#include "driver/duplicates.h"

#include <cstdint>
#include <string>
#include <vector>

#include "check/line_entry.h"
#include "report/errors.h"
#include "support/entry_store.h"
#include "support/streams.h"
#include "support/text_buffer.h"
#include "text/line_front.h"

namespace kanvet {

namespace {

// The names of an input whose lines are recorded, as code 10's detail shows them.
struct RecordedInput {
    std::string headerName;  // as its report header shows it (Shift-JIS)
    std::string givenName;   // as given on the command line, "-" for standard input
};

// Code 10's origin views these names: they are kept until resetDuplicates, and a line's result does
// not outlive its input, before whose end no input is added.
std::vector<RecordedInput> recordedInputs;
// The number of recordedInputs, which the line being recorded comes from (less one).
std::uint32_t recordedCount = 0;
// The line being checked, as the last prepare call left it for passesAsNewEntry: nothing, an entry
// made already (hasEntry false: it has none) with its hash, or a split line whose entry is made once
// its kind is known, from table.
enum class Prepared : unsigned char { Nothing, Entry, SplitLine };
Prepared prepared = Prepared::Nothing;
std::string_view lineEntryView;
TextBuffer madeEntry;
bool hasEntry = false;
std::uint64_t lineEntryHash = 0;
const FieldTable* lineTable = nullptr;
int lineFieldCount = 0;

// The lines that follow the one being checked in the read buffer, hashed as entries of their own
// bytes (as the entry of a line with no quote is) and the part of the store where they are looked up
// asked for: the store is read kLinesAhead lines later, when memory has answered. The slots of a
// ring hold the line being checked and the kLinesAhead lines after it, one after the other. A line
// whose entry turns out to be the bytes its slot hashed takes that hash; any other is hashed when it
// comes. The bytes of a fill of the buffer stay as they were read (the split writes only at a
// line's end), so a slot's line and hash hold as long as the fill does.
constexpr unsigned kLinesAhead = 4;          // about the lines checked while memory answers
constexpr unsigned kRing = 2 * kLinesAhead;  // a power of two
constexpr unsigned kNoSlot = kRing;          // the line being checked has no slot
struct Lookahead {
    const char* starts[kRing] = {};   // each slot's line (nullptr: none)
    std::size_t lengths[kRing] = {};  // its bytes without its line end
    std::uint64_t hashes[kRing] = {};
    bool plain[kRing] = {};      // the line holds no quote, CR, NUL or 0x1A: its entry, if any, is its bytes
    unsigned at = 0;             // the slot of the line to come
    unsigned current = kNoSlot;  // the slot of the line being checked
    // The bytes the lines lie in, a stream's buffer as one fill left it, and that fill's masks.
    const InputStream* stream = nullptr;
    std::uint64_t fill = 0;
    const char* buffer = nullptr;
    std::size_t end = 0;  // the bytes held
    const std::uint64_t* lineFeeds = nullptr;
    const std::uint64_t* stops = nullptr;
    std::size_t base = 0;  // the buffer offset of the masks' bit 0
    std::size_t next = 0;  // the buffer offset of the first line not looked at
    bool chosen = true;    // lines are looked at ahead (false only in tests)
};
Lookahead lookahead;

}  // namespace

void beginDuplicatesInput() {
    recordedInputs.push_back({inputName(), inputIsStdin() ? "-" : inputNameAsGiven()});
    recordedCount = static_cast<std::uint32_t>(recordedInputs.size());
    // The size of the file as it was opened (a pipe or a terminal tells none) sizes the store ahead.
    const long long size = currentInput().size;
    expectEntryInput(size > 0 ? static_cast<std::uint64_t>(size) : 0);
}

void prepareLineEntry(char* cp932, std::size_t length) {
    prepared = Prepared::Entry;
    hasEntry = recordedCount != 0 && lineEntry(cp932, length, lineEntryView, madeEntry);
    if (hasEntry) lineEntryHash = hashAndPrefetchEntry(lineEntryView);
}

namespace {

// Puts into slot k the line at the lookahead's next offset, whose line feed the bits of the masks
// from there hold (lineFeeds, not 0), and its stops before the line feed.
[[gnu::always_inline]] inline void putLineAhead(unsigned k, std::uint64_t lineFeeds, std::uint64_t stops) {
    Lookahead& a = lookahead;
    const std::size_t next = a.next;
    const auto offset = static_cast<unsigned>(byte_scan::lowestBit(lineFeeds));
    const char* text = a.buffer + next;
    stops &= (std::uint64_t{1} << offset) - 1;
    std::size_t length = offset;
    // A CR right before the line feed is part of the line end, as the line front end takes it.
    if (stops != 0 && text[offset - 1] == '\r') {
        stops &= ~(std::uint64_t{1} << (offset - 1));
        --length;
    }
    a.starts[k] = text;
    a.lengths[k] = length;
    a.plain[k] = stops == 0;
    a.hashes[k] = hashAndPrefetchEntry(std::string_view(text, length));
    a.next = next + offset + 1;
}

// lookAheadInto for a line whose line feed is not among the next 57 bytes: found among the next
// 64, or else the lookahead ends for the fill (the line front end takes such lines in full; they
// are few).
[[gnu::noinline]] void lookAheadFartherInto(unsigned k) {
    Lookahead& a = lookahead;
    const std::size_t from = a.next - a.base;
    const std::uint64_t lineFeeds = a.next < a.end ? line_front::windowAt(a.lineFeeds, from) : 0;
    if (lineFeeds == 0) {
        a.starts[k] = nullptr;
        a.end = 0;
        return;
    }
    putLineAhead(k, lineFeeds, line_front::windowAt(a.stops, from));
}

// Puts into slot k the line at the lookahead's next offset, found by the line feeds its masks tell,
// or no line past the bytes held.
inline void lookAheadInto(unsigned k) {
    Lookahead& a = lookahead;
    const std::size_t from = a.next - a.base;
    // Of the bits from there the first 57 are the masks'.
    constexpr std::uint64_t kShortBits = ~std::uint64_t{0} >> 7;
    const std::uint64_t lineFeeds = a.next < a.end ? line_front::shortWindowAt(a.lineFeeds, from) & kShortBits : 0;
    if (lineFeeds == 0) [[unlikely]] {
        lookAheadFartherInto(k);
        return;
    }
    putLineAhead(k, lineFeeds, line_front::shortWindowAt(a.stops, from));
}

// Gives the line just read from in, split into table, slot k and looks at the kLinesAhead lines
// after it anew, where marks were made for the bytes in holds.
[[gnu::noinline]] void startLookahead(unsigned k, const FieldTable& table, int count, const InputStream& in,
                                      const LineMarks& marks) {
    Lookahead& a = lookahead;
    const char* start = table.rows[0].start;
    const FieldEntry& last = table.rows[count - 1];
    a.starts[k] = start;
    a.lengths[k] = static_cast<std::size_t>(last.start + last.byteLength - start);
    a.plain[k] = false;
    a.hashes[k] = hashAndPrefetchEntry(std::string_view(start, a.lengths[k]));
    a.stream = &in;
    a.fill = in.fill;
    a.buffer = reinterpret_cast<const char*>(in.buffer);
    a.next = in.begin;
    a.lineFeeds = marks.lineFeeds.get();
    a.stops = marks.stops.get();
    a.base = marks.base;
    // Masks of other bytes tell nothing: no line is looked at.
    a.end = marks.stream == &in && marks.fill == in.fill && marks.end == in.end && in.begin >= marks.base ? in.end : 0;
    for (unsigned ahead = 1; ahead <= kLinesAhead; ++ahead) lookAheadInto((k + ahead) % kRing);
}

}  // namespace

namespace {

// prepareSplitLineEntry, inlined where it is called.
// Gives the line just split into table from in its slot of the ring (the lookahead's current one,
// kNoSlot when lines are not looked at ahead) and looks at the line kLinesAhead lines after it.
[[gnu::always_inline]] inline void lookAheadFor(const FieldTable& table, int count, const InputStream& in,
                                                const LineMarks& marks) {
    Lookahead& a = lookahead;
    const unsigned k = a.at;
    a.at = (k + 1) % kRing;
    a.current = k;
    // The line read is the one its slot looked at when it lies where the slot's line lay in the
    // same fill; with no lines looked at ahead, no slot has a stream.
    if (a.starts[k] == table.rows[0].start && a.fill == in.fill && a.stream == &in) [[likely]]
        lookAheadInto((k + kLinesAhead) % kRing);
    else if (a.chosen)
        startLookahead(k, table, count, in, marks);
    else
        a.current = kNoSlot;
}

// prepareSplitLineEntry, inlined where it is called.
[[gnu::always_inline]] inline void prepareSplitLine(const FieldTable& table, int count, const InputStream& in,
                                                    const LineMarks& marks) {
    prepared = Prepared::SplitLine;
    lineTable = &table;
    lineFieldCount = count;
    lookAheadFor(table, count, in, marks);
}

}  // namespace

void prepareSplitLineEntry(const FieldTable& table, int count, const InputStream& in, const LineMarks& marks) {
    prepareSplitLine(table, count, in, marks);
}

void chooseEntryLookahead(bool chosen) {
    lookahead = Lookahead{};
    lookahead.chosen = chosen;
}

namespace {

// Returns true when a line of kind has an entry at all.
constexpr bool kindHasEntry(LineKind kind) { return kind == Standard || kind == Compound || kind == Ai; }

// Makes the entry of the line prepared, of kind, and its hash, for a line whose slot does not tell
// it; returns false when it has none.
[[gnu::noinline]] bool makeLineEntry(Prepared was, LineKind kind) {
    if (was == Prepared::Entry) {
        const bool had = hasEntry;
        hasEntry = false;
        return had;
    }
    if (was != Prepared::SplitLine || recordedCount == 0 ||
        !splitLineEntryOfKind(*lineTable, lineFieldCount, kind, lineEntryView, madeEntry))
        return false;
    const Lookahead& a = lookahead;
    const unsigned k = a.current;
    lineEntryHash = k != kNoSlot && a.starts[k] == lineEntryView.data() && a.lengths[k] == lineEntryView.size()
                        ? a.hashes[k]
                        : hashAndPrefetchEntry(lineEntryView);
    return true;
}

// Adds code 10 to faults for an entry first seen at first.
[[gnu::noinline, gnu::cold]] bool failAsRepeated(const EntryOrigin& first, ErrorList& faults) {
    const RecordedInput& input = recordedInputs[first.input];
    addRepeatedEntryTo(faults, {input.headerName, input.givenName, first.line});
    return false;
}

// Records entry, of the given hash, of the line lineNumber of the current input; returns true when
// it is new, else false with code 10 added to faults.
[[gnu::always_inline]] inline bool recordsAsNew(std::string_view entry, std::uint64_t hash, unsigned long long lineNumber,
                                    ErrorList& faults) {
    EntryOrigin first;
    if (keepNewHashedEntry(entry, hash, {recordedCount - 1, lineNumber}, first)) [[likely]]
        return true;
    return failAsRepeated(first, faults);
}

// passesAsNewEntry, inlined where it is called.
[[gnu::always_inline]] inline bool passesAsNew(unsigned long long lineNumber, LineKind kind, ErrorList& faults) {
    const Prepared was = prepared;
    prepared = Prepared::Nothing;
    const Lookahead& a = lookahead;
    const unsigned k = a.current;
    std::string_view entry;
    std::uint64_t hash;
    // A split line with no quote that is an entry at all is its own bytes, hashed in its slot.
    if (was == Prepared::SplitLine && k != kNoSlot && a.plain[k] && recordedCount != 0) [[likely]] {
        if (!kindHasEntry(kind)) return true;
        entry = std::string_view(a.starts[k], a.lengths[k]);
        hash = a.hashes[k];
    } else {
        if (!makeLineEntry(was, kind)) return true;
        entry = lineEntryView;
        hash = lineEntryHash;
    }
    return recordsAsNew(entry, hash, lineNumber, faults);
}

}  // namespace

bool passesAsNewEntry(unsigned long long lineNumber, LineKind kind, ErrorList& faults) {
    return passesAsNew(lineNumber, kind, faults);
}

bool splitLinePassesAsNewEntry(const FieldTable& table, int count, const InputStream& in, const LineMarks& marks,
                               unsigned long long lineNumber, LineResult& result) {
    lookAheadFor(table, count, in, marks);
    if (!result.ok) return false;
    const Lookahead& a = lookahead;
    const unsigned k = a.current;
    // A line with no quote that is an entry at all is its own bytes, hashed in its slot.
    if (k != kNoSlot && a.plain[k] && recordedCount != 0) [[likely]] {
        if (!kindHasEntry(result.kind)) return true;
        return recordsAsNew(std::string_view(a.starts[k], a.lengths[k]), a.hashes[k], lineNumber, result.faults);
    }
    prepared = Prepared::SplitLine;
    lineTable = &table;
    lineFieldCount = count;
    return passesAsNew(lineNumber, result.kind, result.faults);
}

void resetDuplicates() {
    recordedInputs.clear();
    recordedInputs.shrink_to_fit();
    recordedCount = 0;
    prepared = Prepared::Nothing;
    lineEntryView = {};
    madeEntry = TextBuffer{};
    hasEntry = false;
    lineTable = nullptr;
    lookahead = Lookahead{};
    clearEntryStore();
}

}  // namespace kanvet
