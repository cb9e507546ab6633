// The process: the signals it is asked to end by, the standard descriptors it started with, the exit
// path that flushes and closes everything, and its guards.
#pragma once

#include <csignal>
#include <string_view>

namespace kanvet {

// Installs the handler that records SIGINT, SIGTERM, SIGHUP and SIGQUIT (each only when it was not
// ignored at start, so a run under nohup keeps ignoring SIGHUP and a shell's background job keeps
// ignoring SIGINT), and ignores SIGPIPE and SIGXFSZ, so that a closed pipe or the file-size limit
// arrive as failed writes; returns false when a handler cannot be installed.
bool installSignalHandlers();
// Records a signal (an interrupt, or a request to terminate); the program acts on it at the next
// safe point. A request to terminate outweighs an interrupt recorded before it.
void onInterrupt(int signal);
// The signal recorded and not yet acted on (0: none): set by onInterrupt, read on every line
// through checkInterrupt.
extern volatile sig_atomic_t pendingSignal;
// Returns true when a signal was recorded and not yet acted on.
inline bool signalPending() { return pendingSignal != 0; }
// Acts on the recorded signal: an interrupt ends the program with exit code 3 (with the interrupt
// message when the output is not standard output); SIGTERM, SIGHUP and SIGQUIT flush and close
// everything and end the process by the same signal.
[[noreturn]] void actOnSignal();
// Acts on a recorded signal; returns when none was recorded.
inline void checkInterrupt() {
    if (pendingSignal != 0) actOnSignal();
}
// Opens each of the descriptors 0, 1 and 2 that is closed on /dev/null, so that no file of the run
// takes its number, and remembers it as closed. Called first at start-up.
void guardStandardDescriptors();
// Returns true when standard descriptor fd (0, 1 or 2) was closed at start-up.
bool standardDescriptorClosed(int fd);
// What the exit path asks of the streams and the terminal, which are built on this module and so
// cannot be called from it by name. The driver sets it at start-up (connectExitStreams); until then
// the exit path writes and closes nothing.
struct ExitStreams {
    // Marks the start of the end, writes out and closes every stream and restores the terminal.
    void (*closeAll)() = nullptr;
    // Writes out what every stream holds.
    void (*flushAll)() = nullptr;
    // Returns true when a write to standard output or the output file failed.
    bool (*writeLost)() = nullptr;
    // Returns true when the report goes to a named file rather than standard output.
    bool (*outputIsFile)() = nullptr;
    // Writes a Shift-JIS message to standard error (in the locale's character set once the messages
    // are for tools); set whenever outputIsFile is.
    void (*writeMessage)(std::string_view sjis) = nullptr;
    // Writes a text to standard error as it is.
    void (*writeError)(const char* text) = nullptr;
    // Puts the files that replace outputs in place (keep) or removes them; returns false when one
    // could not be put in place (its message written).
    bool (*endOutputs)(bool keep) = nullptr;
    // Writes what a normal end (exit code 0 or 2) adds to standard error last.
    void (*writeClosingNote)() = nullptr;
#ifdef KANVET_FAULT_INJECTION
    // Test-only: writes the counts of allocations and writes to standard error when asked to.
    void (*writeCounts)() = nullptr;
#endif
};
// Sets what the exit path calls; it stays set across runs in one process.
void connectExitStreams(const ExitStreams& streams);
// Writes text to standard error through the streams that connectExitStreams set.
void writeExitMessage(const char* text);
// Flushes and closes every stream and restores the terminal.
void closeAtExit();
// Flushes and closes everything, then ends the process with code.
[[noreturn]] void exitProgram(int code);
// Registers closeAtExit with atexit once per process; returns false when it cannot be registered.
bool registerExitHandler();
// Clears the recorded signal and the exit guards, so a new run in the same process starts as a new
// process would.
void resetProcessGuards();

}  // namespace kanvet
