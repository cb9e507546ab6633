// The line check: split, classify, and check the reading/notation pairs of one dictionary line.
#pragma once

// Returns true when the line passes (comment lines always pass). Cuts the line's first line feed;
// the faults found are in the error list.
bool checkLine(char* line);
