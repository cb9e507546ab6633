// The current input and output streams: standard input and output unless files are named, their
// names and percentages, and the file-name helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/line_reader.h"
#include "support/writer.h"

namespace kanvet {

// Sets input to standard input and output to standard output, closing the files; called at the
// normal end and by the exit handler.
void closeStreams();
// Closes the files, writes out what the standard streams hold and clears every stream's state (write
// failures, the exit mark, the progress throttle), so a new run starts as a new process would.
void resetStreamState();
void closeInput();
void closeOutput();
// Ends the program with the open-failure message for the file name (shownName as written into Shift-JIS
// text, givenName as given, which messages for tools show) and exit code 1.
[[noreturn]] void exitCannotOpen(const char* shownName, const char* givenName);
// Opens a named input file (name as given on the command line); ends the program with the open-failure
// message when it cannot.
void openInput(const char* name);
// Opens a named output file for appending (created when missing); ends the program when it cannot.
void openOutput(const char* name);
// Makes a new file that replaces the named file (name as given) at a normal end, and makes it the
// output; ends the program with the open-failure message when it cannot be made.
void openReplacedOutput(const char* name);
// Notes that an input is checked into the current output: a replaced output only replaces its file then.
void noteOutputUsed();
// Returns true when the current input is standard input.
bool inputIsStdin();
// Returns true when the current output is standard output.
bool outputIsStdout();
// Returns the name of the current input as written into Shift-JIS text: converted from the locale's
// character set when the whole name converts ("<標準入力>" for standard input).
const char* inputName();
// Returns the name of the current input as given on the command line ("<標準入力>" for standard input).
const char* inputNameAsGiven();
// Returns the name of the current output as written into Shift-JIS text ("<標準出力>" for standard output).
const char* outputName();
// Returns the current input stream.
InputStream& currentInput();
// Ends the program (exit code 1) when the current input is the same regular file as the current output.
void refuseInputEqualToOutput();

// Writes text to the current output.
void writeText(const char* text);
void writeText(std::string_view text);
// Writes a name (Shift-JIS text) to the current output, as putName writes it.
void writeName(std::string_view name);
// Writes text, which holds no line feed, and a line end to the current output, as writeText of text
// and then of "\n" does.
void writeTextLine(std::string_view text);
// Returns the writer of the current output (it stays the same while an input is checked).
OutputStream& currentOutput();
// Writes bytes to the current output as they are (no CR before LF, no terminal conversion).
void writeRawOutput(std::string_view bytes);
// Turns the UTF-8 report mode of the current output and of standard output on or off: in it
// every Shift-JIS text written is converted to UTF-8 and its LF stays LF.
void setUtf8Report(bool on);
// Writes out everything buffered for standard output, standard error and the output file.
void flushAllStreams();
// Returns true when a write to standard output or the output file failed.
bool writeFailureSeen();

// Returns the percentage of the current input read so far (0 for standard input).
int percentRead();
// Returns the span of counts of the current input's bytes read (bytesReadForPercent of currentInput)
// over which percentRead stays what it is now; for standard input every count.
PercentSpan percentSpanRead();

// Returns a new copy of the part of path after its last "/".
char* baseName(const char* path);
// Returns a new text base + "." + extension when extension has 1 to 3 bytes, else a copy of base.
char* withExtension(const char* base, const char* extension);

}  // namespace kanvet
