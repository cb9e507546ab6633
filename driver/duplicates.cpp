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
// The entry of the line being checked (hasEntry false: it has none), a view of the line itself or
// of the entry made for it, and its hash.
std::string_view lineEntryView;
TextBuffer madeEntry;
bool hasEntry = false;
std::uint64_t lineEntryHash = 0;

}  // namespace

void beginDuplicatesInput() {
    recordedInputs.push_back({inputName(), inputIsStdin() ? "-" : inputNameAsGiven()});
    // The size of the file as it was opened (a pipe or a terminal tells none) sizes the store ahead.
    const long long size = currentInput().size;
    expectEntryInput(size > 0 ? static_cast<std::uint64_t>(size) : 0);
}

namespace {

// Notes the hash of the entry just made and asks for its part of the store.
void prefetchLineEntry() {
    if (!hasEntry) return;
    lineEntryHash = hashAndPrefetchEntry(lineEntryView);
}

}  // namespace

void prepareLineEntry(char* cp932, std::size_t length) {
    hasEntry = !recordedInputs.empty() && lineEntry(cp932, length, lineEntryView, madeEntry);
    prefetchLineEntry();
}

void prepareSplitLineEntry(const FieldTable& table, int count) {
    hasEntry = !recordedInputs.empty() && splitLineEntry(table, count, lineEntryView, madeEntry);
    prefetchLineEntry();
}

bool passesAsNewEntry(unsigned long long lineNumber) {
    if (!hasEntry) return true;
    hasEntry = false;
    EntryOrigin origin{static_cast<std::uint32_t>(recordedInputs.size() - 1), lineNumber};
    EntryFind found = recordHashedEntry(lineEntryView, lineEntryHash, origin);
    if (!found.repeated) return true;
    const RecordedInput& first = recordedInputs[found.first.input];
    addRepeatedEntry({first.headerName, first.givenName, found.first.line});
    return false;
}

void resetDuplicates() {
    recordedInputs.clear();
    recordedInputs.shrink_to_fit();
    lineEntryView = {};
    madeEntry = TextBuffer{};
    hasEntry = false;
    clearEntryStore();
}

}  // namespace kanvet
