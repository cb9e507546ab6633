// The entry of a dictionary line: what makes two lines the same registration.
#pragma once

#include <cstddef>

#include "support/text_buffer.h"

namespace kanvet {

// Appends the entry of line to entry and returns true; returns false, appending nothing, for a line
// that has none (a comment line or an invalid one). A standard line's entry is its reading, a NUL,
// its notation as the quoting convention reads it (one pair of enclosing quotes removed, doubled
// quotes single), a NUL, and every byte after the ":" that ends the notation; a compound or AI
// line's entry is its bytes. A reading and a notation hold no NUL and a compound or AI entry none at
// all, so different entries never meet and a standard entry never equals a compound one.
// line[length] is the terminator and the line holds no NUL before it; its line feed is cut already.
bool appendLineEntry(char* line, std::size_t length, TextBuffer& entry);

}  // namespace kanvet
