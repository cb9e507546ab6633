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

std::vector<RecordedInput> recordedInputs;
// The entry of the line being checked.
TextBuffer lineEntry;

}  // namespace

void beginDuplicatesInput() { recordedInputs.push_back({inputName(), inputIsStdin() ? "-" : inputNameAsGiven()}); }

bool passesAsNewEntry(char* cp932, std::size_t length, unsigned long long lineNumber) {
    lineEntry.clear();
    if (recordedInputs.empty() || !appendLineEntry(cp932, length, lineEntry)) return true;
    EntryOrigin origin{static_cast<std::uint32_t>(recordedInputs.size() - 1), lineNumber};
    EntryFind found = recordEntry(lineEntry.view(), origin);
    if (!found.repeated) return true;
    const RecordedInput& first = recordedInputs[found.first.input];
    setRepeatedEntryOrigin(first.headerName, first.givenName, found.first.line);
    return failWith(ErrorRepeatedEntry);
}

void resetDuplicates() {
    recordedInputs.clear();
    recordedInputs.shrink_to_fit();
    lineEntry = TextBuffer{};
    clearEntryStore();
}

}  // namespace kanvet
