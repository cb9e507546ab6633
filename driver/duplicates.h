// --duplicates in the run: the inputs whose lines are recorded and the check that a line's entry is new.
#pragma once

#include <cstddef>

#include "check/line_check.h"
#include "report/errors.h"
#include "support/line_reader.h"
#include "text/line_front.h"
#include "text/split.h"

namespace kanvet {

// Notes the current input as one whose lines are recorded (at its start, under --duplicates).
void beginDuplicatesInput();
// Makes the entry of a line of the current input that came whole, before the line is checked, and
// asks for the part of the store where it is looked up, which the check's time then brings in.
// The entry may view the line itself: the line stays as it is until passesAsNewEntry.
// cp932 is the line's CP932 form, cp932[length] its terminator, no NUL before it; a line feed at its
// end is cut, as the check cuts it.
void prepareLineEntry(char* cp932, std::size_t length);
// Notes a line of the current input that came whole, split already into the count fields of table
// (which hold no NUL) by the line front end from in with marks, before it is checked: its entry is
// made once the check has found its kind, from table, which stays as it is until passesAsNewEntry.
// The lines after it in in's buffer are hashed ahead as entries of their own bytes, as most entries
// are, and their part of the store asked for, so that memory has answered when they are looked up.
void prepareSplitLineEntry(const FieldTable& table, int count, const InputStream& in, const LineMarks& marks);
// Makes prepareSplitLineEntry hash the lines ahead (chosen, as from the start) or each entry only
// once it is made; the repeats found are the same. For tests.
void chooseEntryLookahead(bool chosen);
// Records the entry of the line prepared last, of a line that passed every other check as a line
// of kind. Returns false, with code 10 added to faults, when an earlier line of the run gave the
// same entry.
bool passesAsNewEntry(unsigned long long lineNumber, LineKind kind, ErrorList& faults);
// prepareSplitLineEntry and then, for a line whose check passed (result), passesAsNewEntry, once the
// line is checked; returns whether the line passes, with code 10 added to result's faults where an
// earlier line gave its entry. The lines ahead are hashed as prepareSplitLineEntry hashes them.
bool splitLinePassesAsNewEntry(const FieldTable& table, int count, const InputStream& in, const LineMarks& marks,
                               unsigned long long lineNumber, LineResult& result);
// Forgets the inputs and every entry.
void resetDuplicates();

}  // namespace kanvet
