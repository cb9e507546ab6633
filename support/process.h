// The process: the interrupt flag, the exit path that flushes and closes everything, and its guards.
#pragma once

#include <csignal>

namespace kanvet {

// Records an interrupt; the program acts on it at the next safe point.
void onInterrupt(int signal);
// The interrupt flag: set by onInterrupt, read on every line through checkInterrupt.
extern volatile sig_atomic_t gInterruptSignalled;
// Ends the program with exit code 3 (the interrupt message first, unless the output is standard
// output); called by checkInterrupt once an interrupt was recorded.
[[noreturn]] void actOnInterrupt();
// Ends the program with exit code 3 when an interrupt was recorded.
inline void checkInterrupt() {
    if (gInterruptSignalled != 0) actOnInterrupt();
}
// Flushes and closes every stream and restores the terminal.
void closeAtExit();
// Flushes and closes everything, then ends the process with code.
[[noreturn]] void exitProgram(int code);
// Registers closeAtExit with atexit once per process; returns false when it cannot be registered.
bool registerExitHandler();
// Clears the interrupt flag and the exit guards, so a new run in the same process starts as a new
// process would.
void resetProcessGuards();

}  // namespace kanvet
