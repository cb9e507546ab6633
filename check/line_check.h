// The line check: split, classify, and check the reading/notation pairs of one dictionary line.
#pragma once

#include <cstddef>

#include "report/errors.h"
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
// checkLine for a line split already: the count fields of table (as splitFieldsForCheck or the line
// front end leave them; the texts may lie in the read buffer, with no terminator after them).
LineResult checkSplitLine(const FieldTable& table, int count);

}  // namespace kanvet
