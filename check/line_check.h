// The line check: split, classify, and check the reading/notation pairs of one dictionary line.
#pragma once

#include <cstddef>

#include "check/field_check.h"
#include "report/errors.h"
#include "support/flags.h"
#include "text/split.h"

namespace kanvet {

// What the check of one line found.
struct LineResult {
    bool ok = true;          // the line passes (comment lines always pass)
    LineKind kind = Comment;  // the kind the line's fields make
    ErrorList faults;        // a faulty line's faults in the order of their annotations (none under -E)
};

// Checks a line; cuts its first line feed.
LineResult checkLine(char* line);
// checkLine for a line whose terminator is line[length] (it may hold NUL bytes before it, as
// the line reader delivers them); no byte after the terminator is read.
LineResult checkLine(char* line, std::size_t length);
// checkLine for a line split already, by the rule of each kind: the kind by matchTemplate, the debug
// lines, the pairs the kind checks.
LineResult checkSplitLineByRules(const FieldTable& table, int count);
// Checks a standard line of table (its first two separators TAB and ":"), as checkSplitLineByRules
// does without -D: its one pair, fields 0 and 1.
inline LineResult checkStandardLine(const FieldTable& table) {
    LineResult result;
    result.kind = Standard;
    FaultRecording recording(result.faults);
    const FieldEntry& reading = table.rows[0];
    const FieldEntry& notation = table.rows[1];
    result.ok = checkFieldPair({reading.start, static_cast<std::size_t>(reading.byteLength)},
                               {notation.start, static_cast<std::size_t>(notation.byteLength)});
    // A line that passes has no faults, whatever the variants tried on the way to it found.
    if (result.ok) result.faults.count = 0;
    return result;
}
// checkLine for a line split already: the count fields of table (as splitFieldsForCheck or the line
// front end leave them; the texts may lie in the read buffer, with no terminator after them). A
// standard line without -D is checked here, inline (checkStandardLine); every other line by
// checkSplitLineByRules.
inline LineResult checkSplitLine(const FieldTable& table, int count) {
    if (count < 2 || table.rows[0].separator != '\t' || table.rows[1].separator != ':' ||
        optionFlag(FlagDebug) != 0) [[unlikely]]
        return checkSplitLineByRules(table, count);
    return checkStandardLine(table);
}

}  // namespace kanvet
