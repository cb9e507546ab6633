// The process: the interrupt flag, and the one exit path that writes out and closes every stream.
#include "support/process.h"

#include <csignal>
#include <cstdlib>

#include "support/memory.h"
#include "support/streams.h"
#include "support/terminal.h"

namespace kanvet {

namespace {

// "インターラプト終了\n"
constexpr const char* kInterrupted =
    "\x83"
    "C\x83\x93\x83^\x81[\x83\x89\x83v\x83g\x8fI\x97\xb9\n";

// The state of the exit path; see resetProcessGuards.
struct ProcessState {
    // closeAtExit is running: a write failure it meets must not start it again.
    bool closing = false;
    // exitProgram has closed everything once: a later call (from the exit handler, or from a
    // failure met while closing) only ends the process.
    bool ending = false;
    bool handlerRegistered = false;
};

ProcessState state;

void atExitHandler() { closeAtExit(); }

}  // namespace

// An interrupt arrived and has not yet been acted on.
volatile sig_atomic_t gInterruptSignalled = 0;

void onInterrupt(int) { gInterruptSignalled = 1; }

void actOnInterrupt() {
    gInterruptSignalled = 0;
    if (!outputIsStdout()) writeStderr(kInterrupted);
    exitProgram(3);
}

void closeAtExit() {
    if (state.closing) return;
    state.closing = true;
    beginExit();
    flushAllStreams();
    closeStreams();
    restoreTerminal();
    flushAllStreams();
    state.closing = false;
}

void exitProgram(int code) {
    if (!state.ending) {
        state.ending = true;
        closeAtExit();
    }
    // A lost write never ends as success.
    if (writeFailureSeen() && (code == 0 || code == 2)) code = 1;
#ifdef KANVET_FAULT_INJECTION
    if (const char* v = std::getenv("KANVET_COUNT"); v != nullptr && *v == '1') {
        printStderr("KANVET_COUNT allocations=%llu writes=%llu\n", static_cast<unsigned long long>(allocationCount()),
                    static_cast<unsigned long long>(writeCallCount()));
    }
#endif
    flushAllStreams();
    std::exit(code);
}

bool registerExitHandler() {
    if (state.handlerRegistered) return true;
    if (std::atexit(atExitHandler) != 0) return false;
    state.handlerRegistered = true;
    return true;
}

void resetProcessGuards() {
    gInterruptSignalled = 0;
    state.closing = false;
    state.ending = false;
}

}  // namespace kanvet
