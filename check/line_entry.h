// The entry of a dictionary line: what makes two lines the same registration.
#pragma once

#include <cstddef>

#include "support/text_buffer.h"
#include "text/split.h"

namespace kanvet {

// Appends the entry of line to entry and returns true; returns false, appending nothing, for a line
// that has none (a comment line, an invalid one, one that holds a NUL). A standard line's entry is its reading, a NUL,
// its notation as the quoting convention reads it (one pair of enclosing quotes removed, doubled
// quotes single), a NUL, and every byte after the ":" that ends the notation; a compound or AI
// line's entry is its bytes. A reading and a notation hold no NUL and a compound or AI entry none at
// all, so different entries never meet and a standard entry never equals a compound one.
// line[length] is the terminator; a line feed at the end is cut, as the line check cuts it.
bool appendLineEntry(char* line, std::size_t length, TextBuffer& entry);
// appendLineEntry for a line split already into the count fields of table (as splitFieldsForCheck
// or the line front end leave them), which hold no NUL.
bool appendSplitLineEntry(const FieldTable& table, int count, TextBuffer& entry);

}  // namespace kanvet
