// Buffered writers over file descriptors: every LF written as CR LF, text for a terminal converted
// from Shift-JIS to the terminal's encoding, a failed write reported once; the standard output and
// standard error writers, and the progress text with its throttle on a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/terminal_text.h"
#include "support/text_buffer.h"

namespace kanvet {

// "<標準出力>"
inline constexpr const char* kStdoutName = "<\x95W\x8f\x80\x8fo\x97\xcd>";

// A buffered writer over a file descriptor. A failed write ends the program (unless its end has
// begun); everything written to it afterwards is dropped.
struct OutputStream {
    int fd = -1;
    char buffer[1 << 16];
    std::size_t length = 0;
    bool terminal = false;          // the fd is a terminal: convert and flush often
    TerminalConversion conversion;  // from Shift-JIS to the terminal's characters
    bool lineEnds = false;          // a terminal other than standard error's: written out at every line end
    bool besideProgress = false;    // the terminal of standard error, where the progress text stands
    const char* name = nullptr;     // for the write-failure message (Shift-JIS text)
    const char* givenName = nullptr;  // the same name as given on the command line (nullptr: none)
    bool failed = false;            // a write failed; everything further is dropped
    bool reportFailures = true;     // standard error's own failures cannot be reported
    bool wholeLines = true;         // a full buffer is written out up to its last line end (not standard error)
    bool interrupted = false;       // a recorded signal ended a write before the descriptor took everything
    std::uint64_t sizeLimit = 0;    // the file-size limit of a regular file (0: none)
    bool appending = false;         // the descriptor writes at the file's end (O_APPEND)
    bool utf8Report = false;        // Shift-JIS text is written as UTF-8 with LF (a UTF-8 input's report)
    bool syncAtClose = false;       // written to disk before it is closed (a file that replaces another)
    int tailReader = -1;            // reads an appended file's last byte before its first write (-1: none)
    TextBuffer longLine;            // the start of a line longer than the buffer, written with its end in one write
    // Bytes the stream owes: they follow what the buffer holds and fit the room it has left, and go
    // into it before anything else reaches the stream (a write, a flush, another text), so that every
    // write takes the bytes it would take had they been put at once.
    bool owes = false;
    // Whole lines with their CR LF lying in an input's read buffer, [borrowed, borrowedEnd), and
    // the address they may reach while the buffer has room for them (nullptr, 0: none).
    const char* borrowed = nullptr;
    const char* borrowedEnd = nullptr;
    std::uintptr_t borrowedRoomEnd = 0;
};

// Returns how many of the bytes of data a write may take: all of them, or with lineEndsOnly only
// up to and including the last line feed (all of them when they hold none: a line longer than the
// buffer); and never more than room, where the write stops after the last line feed within room
// (0 when there is none), so that a limit met leaves whole lines.
std::size_t writableLength(std::string_view data, bool lineEndsOnly, std::uint64_t room);

// Sets s up to write to fd (a terminal gets a converter); name is shown when a write fails.
void setUpOutput(OutputStream& s, int fd, const char* name);
// Marks a terminal stream other than standard error: it is written out at every line end, and when it is
// the terminal of standard error too, it shares the screen with the progress text.
void noteTerminalSharing(OutputStream& s);
// Marks an output file opened for appending under the name path: before the first bytes s writes, a
// file that is not empty and does not end with a line feed (a run killed inside a write) gets a line
// end of the kind those bytes use (CR LF, or LF), so that no line is glued to a torn one. The file is
// opened for reading as well until then (a file that cannot be read is left as it is).
void noteAppendedFile(OutputStream& s, const char* path);
// Writes out what s holds (a failure is handled as every failed write is).
void flushStream(OutputStream& s);
// Appends the bytes of data to s, turning every LF into CR LF.
void putBytes(OutputStream& s, std::string_view data);
// Appends the bytes of data, which hold no LF, then a line end: what putBytes of them and then of
// "\n" appends, in one step.
void putLine(OutputStream& s, std::string_view data);
// The rest of putLineInPlace: a line that starts a run, or one that takes putLine.
void startLineInPlace(OutputStream& s, std::string_view text);
// Does what putLine of text does, for a line that lies in an input's read buffer with
// its CR LF right after it: consecutive lines of a plain file or pipe are not copied one by one but
// owed as one run, copied into the buffer in one step once the run ends (another line or text, a
// flush, or copyBorrowedLines before the read buffer changes).
inline void putLineInPlace(OutputStream& s, std::string_view text) {
    // The next line of the run owed, while the buffer has room for it.
    const char* end = text.data() + text.size() + 2;
    if (text.data() == s.borrowedEnd && reinterpret_cast<std::uintptr_t>(end) <= s.borrowedRoomEnd) {
        s.borrowedEnd = end;
        return;
    }
    startLineInPlace(s, text);
}
// Copies the lines a stream owes from an input's read buffer into its buffer: called before the read
// buffer's bytes change or are freed.
void copyBorrowedLines();
// Appends a name (Shift-JIS text) to s as putBytes does; on a terminal, whose line ends are the program's
// own, a CR or LF inside the name is text ("^M", "^J"): what s holds is written out first, then the name
// as the terminal is to show it.
void putName(OutputStream& s, std::string_view name);
// Appends the bytes of data to s as they are: no CR before LF, no terminal conversion (on a terminal what s
// holds is written out first, then the bytes).
void putRawBytes(OutputStream& s, std::string_view data);
// Closes s's descriptor after writing out what it holds; a failed close counts as a failed write.
void closeFileStream(OutputStream& s);
// Returns the standard output writer.
OutputStream& standardOutput();
// Returns the standard error writer.
OutputStream& standardError();
// Writes out standard error, and standard output when it is a terminal: called before a read that
// may wait, so what the program has said is seen while it waits.
void flushBeforeWaiting();

// Writes text to standard output (debug and timing lines).
void writeStdout(const char* text);
// Writes text to standard error.
void writeStderr(const char* text);
// Writes bytes to standard output as they are (texts already in the locale's character set).
void writeRawStdout(std::string_view bytes);
// Writes bytes to standard error as they are.
void writeRawStderr(std::string_view bytes);
// Switches the messages to standard error to texts tools can read: from then on writeMessage and
// writeNamedMessage write the locale's character set with LF ends instead of Shift-JIS with CR LF.
// It stays on for the rest of the run.
void setToolMessages(bool on);
// Returns true when the messages are written for tools.
bool toolMessages();
// Writes a message given in Shift-JIS to standard error, converted when the messages are for tools.
void writeMessage(std::string_view sjis);
// Writes the message head + name + tail to standard error: the name as Shift-JIS text (shownName),
// or, when the messages are for tools, as given on the command line (givenName; the converted
// shownName when there is none).
void writeNamedMessage(std::string_view head, const char* shownName, const char* givenName, std::string_view tail);
// Writes the write-failure message for a file (names as for writeNamedMessage).
void reportCannotWrite(const char* shownName, const char* givenName);
// Writes printf-formatted text to standard error.
void printStderr(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes printf-formatted text to standard output.
void printStdout(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes a progress text, which holds no line feed, to standard error; on a terminal intermediate
// texts may be left out.
void writeProgress(std::string_view text);
// Writes a progress text as writeProgress does, whose number stands right-aligned in blanks in
// text[from, to): the texts that follow it may be given by countProgress.
void writeCountedProgress(std::string_view text, std::size_t from, std::size_t to);
// Writes the last text of writeCountedProgress again with its number one more (as countUpNumber makes
// it), as writeProgress of it would; returns false, writing nothing, when that text was not the last
// progress text, or when standard error is a terminal or the number would outgrow its columns. On a
// file or pipe the texts are kept as a count and put into the buffer together, at the latest when
// the next one would not fit or anything else reaches standard error.
inline bool countProgress();
// The texts standard error may still owe as a count without a write, and those it owes: part of the
// writer's state (reset by resetWriterState), declared here so that countProgress's step is inline.
struct CountedProgressRoom {
    std::uint64_t room = 0;
    std::uint64_t owed = 0;
};
extern CountedProgressRoom countedRoom;
// countProgress once the room is used up: the first text owed takes the room standard error's buffer
// has left; past it the texts owed go into the buffer, and this one as writeProgress puts it.
bool countProgressPastRoom();
inline bool countProgress() {
    if (countedRoom.room != 0) [[likely]] {
        --countedRoom.room;
        ++countedRoom.owed;
        return true;
    }
    return countProgressPastRoom();
}
// Adds one to the number right-aligned in blanks in the width bytes at digits, in place; returns false
// when it would outgrow them or they hold another byte.
bool countUpNumber(char* digits, std::size_t width);
// Switches the batched routes (putLineInPlace's runs, countProgress's counts) on or off; off, each line
// and each text is put on its own (the line-by-line route, which tests compare them with). It is on
// at start and stays as set across resetWriterState.
void setBatchedWrites(bool on);
// The width taken for a terminal whose width is unknown.
inline constexpr std::size_t kUnknownTerminalWidth = 80;
// Reads the width of standard error's terminal for the progress texts that follow (kUnknownTerminalWidth
// when it cannot be read): called when an input or a configuration load starts.
void measureProgressWidth();
// Returns the columns a progress text may fill on standard error's terminal: its width less one, so that
// it never wraps, and 80 at most, as far as its cursor return "ESC[80D" goes back; 0 when standard error
// is no terminal (every progress text is written whole).
std::size_t progressColumns();
// Writes out any progress text left out on a terminal.
void finishProgress();
// Writes out any progress text left out on a terminal and ends the progress line with a line end, which
// leaves the progress text standing above it.
void endProgressLine();

// Marks the start of the program's end: later write failures are reported but end nothing.
void beginExit();
// Clears the exit mark, the progress throttle and every failure of the standard writers, which
// are set up again on their next use.
void resetWriterState();
#ifdef KANVET_FAULT_INJECTION
// Test-only: the number of write system calls made to standard output and the output file.
std::uint64_t writeCallCount();
#endif

}  // namespace kanvet
