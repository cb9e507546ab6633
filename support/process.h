// The process: the interrupt flag, the exit path that flushes and closes everything, and its guards.
#pragma once

namespace kanvet {

// Records an interrupt; the program acts on it at the next safe point.
void onInterrupt(int signal);
// Ends the program with exit code 3 when an interrupt was recorded.
void checkInterrupt();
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
