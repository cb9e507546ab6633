// Writing texts that are not Shift-JIS report text: bytes as they are (no CR before LF, no terminal
// conversion), and the UTF-8 mode in which the report's Shift-JIS texts are written as UTF-8 with LF.
#pragma once

#include <string_view>

// Writes bytes to the current output as they are.
void writeRawOutput(std::string_view bytes);
// Writes bytes to standard output as they are.
void writeRawStdout(std::string_view bytes);
// Writes bytes to standard error as they are.
void writeRawStderr(std::string_view bytes);
// Turns the UTF-8 mode of the current output and of standard output on or off: in it every
// Shift-JIS text written is converted to UTF-8 and its LF stays LF.
void setUtf8Report(bool on);
