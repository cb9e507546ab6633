// --duplicates in the run: the inputs whose lines are recorded and the check that a line's entry is new.
#pragma once

#include <cstddef>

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
// prepareLineEntry for a line split already into the count fields of table, which hold no NUL.
void prepareSplitLineEntry(const FieldTable& table, int count);
// Records the entry prepared last, of a line that passed every other check. Returns false, with
// code 10 added, when an earlier line of the run gave the same entry.
bool passesAsNewEntry(unsigned long long lineNumber);
// Forgets the inputs and every entry.
void resetDuplicates();

}  // namespace kanvet
