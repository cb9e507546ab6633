// The current input and output streams: text-mode reading and writing, the line reader, progress percentages,
// the keyboard poll and the file-name helpers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kanvet {

// A buffered byte reader over a file descriptor with the text-mode rules applied:
// carriage returns are dropped, a byte 0x1A ends the input for good.
struct InputStream {
    int fd = -1;
    unsigned char* buffer = nullptr;  // read-ahead block
    std::size_t capacity = 0;
    std::size_t begin = 0;       // next byte to deliver
    std::size_t end = 0;         // bytes held
    std::uint64_t consumed = 0;  // file bytes consumed by the reader (CR and 0x1A included)
    bool ended = false;          // end of file, or 0x1A met
    const char* name = nullptr;  // for the read-error message
};

// A buffered writer over a file descriptor: every LF becomes CR LF; text for a terminal
// is converted from Shift-JIS to the terminal's encoding. A failed write ends the program.
struct OutputStream;

// Opens a text stream for reading; returns false when it cannot be opened (or is a directory).
bool openReadStream(InputStream& in, const char* path, const char* name);
// Closes a stream opened by openReadStream and releases its buffer.
void closeReadStream(InputStream& in);
// Reads the next line of in into buf (at most limit - 1 bytes, up to and including a line feed),
// terminated; returns the number of bytes stored, or -1 when the input was exhausted first.
// A read error ends the program with the read-error message.
long readLineInto(InputStream& in, char* buf, std::size_t limit);
// Returns the percentage of the stream's file consumed so far, or -1 when its size is 0.
int streamPercent(const InputStream& in);

// Sets input to standard input and output to standard output, closing the files; called at the
// normal end and by the exit handler.
void closeStreams();
// Closes the files, writes out what the standard streams hold and clears every stream's state (write
// failures, the exit mark, the progress throttle), so a new run starts as a new process would.
void resetStreamState();
void closeInput();
void closeOutput();
// Opens a named input file; ends the program with the open-failure message when it cannot.
void openInput(const char* name);
// Opens a named output file for appending (created when missing); ends the program when it cannot.
void openOutput(const char* name);
// Returns true when the current input is standard input.
bool inputIsStdin();
// Returns true when the current output is standard output.
bool outputIsStdout();
// Returns the name of the current input ("<標準入力>" for standard input).
const char* inputName();
// Returns the name of the current output ("<標準出力>" for standard output).
const char* outputName();
// Returns the current input stream.
InputStream& currentInput();
// Ends the program (exit code 1) when the current input is the same regular file as the current output.
void refuseInputEqualToOutput();

// Writes text to the current output.
void writeText(const char* text);
// Writes text to standard output (debug and timing lines).
void writeStdout(const char* text);
// Writes text to standard error.
void writeStderr(const char* text);
// Writes printf-formatted text to standard error.
void printStderr(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes printf-formatted text to standard output.
void printStdout(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes a progress text to standard error; on a terminal intermediate texts may be left out.
void writeProgress(const char* text);
// Writes a progress text of n bytes that holds no line feed.
void writeProgress(const char* text, std::size_t n);
// Writes out any progress text left out on a terminal.
void finishProgress();
// Writes out everything buffered for standard output, standard error and the output file.
void flushAllStreams();

// Returns the percentage of the current input read so far (0 for standard input).
int percentRead();

// Reads pending keystrokes when the input is a named file and standard input is a terminal;
// a Ctrl-C among them raises the interrupt.
void keyboardBreakPoll();
// Puts the terminal into non-canonical no-echo mode for a run over named files (when standard
// input is a terminal); restoreTerminal undoes it.
void prepareTerminal();
void restoreTerminal();

// Returns a new copy of the part of path after its last "/".
char* baseName(const char* path);
// Returns a new text base + "." + extension when extension has 1 to 3 bytes, else a copy of base.
char* withExtension(const char* base, const char* extension);

// Marks the start of the program's end: later write failures are reported but end nothing.
void beginExit();
// Returns true when a write to standard output or the output file failed.
bool writeFailureSeen();
#ifdef KANVET_FAULT_INJECTION
// Test-only: the number of write system calls made to standard output and the output file.
std::uint64_t writeCallCount();
#endif

}  // namespace kanvet
