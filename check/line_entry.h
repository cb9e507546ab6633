// The entry of a dictionary line: what makes two lines the same registration.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/text_buffer.h"
#include "text/split.h"

namespace kanvet {

// Appends the entry of line to entry and returns true; returns false, appending nothing, for a line
// that has none (a comment line, an invalid one, one that holds a NUL). A compound or AI line's
// entry is its bytes. A standard line's entry is its reading, a TAB, its notation as the quoting
// convention reads it (one pair of enclosing quotes removed, doubled quotes single), a ":" and
// every byte after the ":" that ends the notation: the line's own bytes when neither its reading
// nor its notation holds a quote, as in most lines. Where the reading holds a TAB or the notation
// read a ":" (both only inside quotes), a NUL stands in for each of the two, so that the three
// parts are always told apart: in the first form the reading holds no TAB and the notation no ":",
// in the second no part holds a NUL, and no line holds one. Neither form equals a compound or AI
// line's bytes: the second holds a NUL, and the first, read as a line, starts with the reading and
// its TAB, where those lines have a "/" or a "|".
// line[length] is the terminator; a line feed at the end is cut, as the line check cuts it.
bool appendLineEntry(char* line, std::size_t length, TextBuffer& entry);
// appendLineEntry for a line split already into the count fields of table (as splitFieldsForCheck
// or the line front end leave them), which hold no NUL.
bool appendSplitLineEntry(const FieldTable& table, int count, TextBuffer& entry);
// Sets entry to the entry appendSplitLineEntry appends: a view of the line itself where the entry
// is the line's own bytes, else of the entry made in made; returns false for a line that has none.
// The view stays valid as long as the line and made do.
bool splitLineEntry(const FieldTable& table, int count, std::string_view& entry, TextBuffer& made);
// splitLineEntry for a line whose kind (as matchTemplate tells it) is known.
bool splitLineEntryOfKind(const FieldTable& table, int count, LineKind kind, std::string_view& entry, TextBuffer& made);
// splitLineEntry for a line as appendLineEntry takes it, split into a table of its own.
bool lineEntry(char* line, std::size_t length, std::string_view& entry, TextBuffer& made);

}  // namespace kanvet
