// The line check: split, classify, and check the reading/notation pairs of one dictionary line.
#pragma once

#include <cstddef>

#include "text/split.h"

namespace kanvet {

// Returns true when the line passes (comment lines always pass). Cuts the line's first line feed;
// the faults found are in the error list.
bool checkLine(char* line);
// checkLine for a line whose terminator is line[length] (it may hold NUL bytes before it, as
// the line reader delivers them); no byte after the terminator is read.
bool checkLine(char* line, std::size_t length);
// Returns the kind of the line checked last.
LineKind lastLineKind();

}  // namespace kanvet
