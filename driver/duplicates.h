// --duplicates in the run: the inputs whose lines are recorded and the check that a line's entry is new.
#pragma once

#include <cstddef>

namespace kanvet {

// Notes the current input as one whose lines are recorded (at its start, under --duplicates).
void beginDuplicatesInput();
// Records the entry of a line of the current input that passed every other check and came whole
// (cp932 is its CP932 form, cp932[length] the terminator, no NUL before it, its line feed cut).
// Returns false, with code 10 added, when an earlier line of the run gave the same entry.
bool passesAsNewEntry(char* cp932, std::size_t length, unsigned long long lineNumber);
// Forgets the inputs and every entry.
void resetDuplicates();

}  // namespace kanvet
