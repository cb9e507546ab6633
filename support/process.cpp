// The process: recorded signals, the standard descriptors found closed, and the one exit path that
// writes out and closes every stream.
#include "support/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace kanvet {

namespace {

// "インターラプト終了\n"
constexpr const char* kInterrupted =
    "\x83"
    "C\x83\x93\x83^\x81[\x83\x89\x83v\x83g\x8fI\x97\xb9\n";

// The signals the program records and acts on at its safe points.
constexpr int kRecordedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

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
// Set once at start-up; not part of a run's state.
ExitStreams exitStreams;
// The standard descriptors found closed at start-up.
bool closedAtStart[3] = {false, false, false};

void atExitHandler() {
    closeAtExit();
    if (exitStreams.endOutputs != nullptr) exitStreams.endOutputs(false);
}

// Closes everything once, then ends the process by sig with its default action, so that the parent
// sees the signal.
[[noreturn]] void endBySignal(int sig) {
    if (!state.ending) {
        state.ending = true;
        closeAtExit();
    }
    // The files an output was to replace stay as they were.
    if (exitStreams.endOutputs != nullptr) exitStreams.endOutputs(false);
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    std::_Exit(128 + sig);
}

}  // namespace

volatile sig_atomic_t pendingSignal = 0;

bool installSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    for (int sig : kRecordedSignals) sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = 0;  // no restart: a blocked read, write, open or poll returns so the signal is acted on
    for (int sig : kRecordedSignals) {
        struct sigaction old {};
        // A signal the parent left ignored stays ignored: a background job of a shell keeps
        // ignoring the terminal's interrupt, as the shell arranged.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        if (sigaction(sig, &sa, nullptr) != 0) return false;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
}

void onInterrupt(int signal) {
    if (signal != SIGINT || pendingSignal == 0) pendingSignal = signal;
}

void actOnSignal() {
    int sig = pendingSignal;
    pendingSignal = 0;
    if (sig != SIGINT) endBySignal(sig);
    if (exitStreams.outputIsFile != nullptr && exitStreams.outputIsFile()) exitStreams.writeMessage(kInterrupted);
    exitProgram(3);
}

void guardStandardDescriptors() {
    for (int fd = 0; fd < 3; ++fd) {
        closedAtStart[fd] = fcntl(fd, F_GETFD) < 0 && errno == EBADF;
        if (!closedAtStart[fd]) continue;
        // The lowest free number is fd itself, since the ones below it are open by now.
        int held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held < 0) held = ::open("/", O_RDONLY | O_DIRECTORY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            ::close(held);
        }
    }
}

bool standardDescriptorClosed(int fd) { return fd >= 0 && fd < 3 && closedAtStart[fd]; }

void connectExitStreams(const ExitStreams& streams) { exitStreams = streams; }

void writeExitMessage(const char* text) {
    if (exitStreams.writeError != nullptr) exitStreams.writeError(text);
}

void closeAtExit() {
    if (state.closing || exitStreams.closeAll == nullptr) return;
    state.closing = true;
    exitStreams.closeAll();
    state.closing = false;
}

void exitProgram(int code) {
    if (!state.ending) {
        state.ending = true;
        closeAtExit();
    }
    // A signal that came while everything was being closed (it may have ended a blocked write)
    // still ends the program as it asks.
    if (int late = pendingSignal; late != 0) {
        pendingSignal = 0;
        if (late != SIGINT) endBySignal(late);
        if (code == 0) code = 3;
    }
    // A lost write never ends as success.
    if (exitStreams.writeLost != nullptr && exitStreams.writeLost() && (code == 0 || code == 2)) code = 1;
    // A normal end puts the replaced outputs in place; any other leaves their files as they were.
    if (exitStreams.endOutputs != nullptr && !exitStreams.endOutputs(code == 0 || code == 2)) code = 1;
    if ((code == 0 || code == 2) && exitStreams.writeClosingNote != nullptr) exitStreams.writeClosingNote();
#ifdef KANVET_FAULT_INJECTION
    if (exitStreams.writeCounts != nullptr) exitStreams.writeCounts();
#endif
    if (exitStreams.flushAll != nullptr) exitStreams.flushAll();
    std::exit(code);
}

bool registerExitHandler() {
    if (state.handlerRegistered) return true;
    if (std::atexit(atExitHandler) != 0) return false;
    state.handlerRegistered = true;
    return true;
}

void resetProcessGuards() {
    pendingSignal = 0;
    state.closing = false;
    state.ending = false;
}

}  // namespace kanvet
