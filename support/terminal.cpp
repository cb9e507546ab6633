// The terminal and the keyboard.
#include "support/terminal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "support/clock.h"
#include "support/process.h"

namespace kanvet {

// Lets a run notice Ctrl-C at the keyboard without ever waiting for a key. prepareTerminal saves
// the terminal settings and switches modes, pollKeyboard drains pending keys, and restoreTerminal
// puts the saved settings back. The answer to whether standard input is a terminal is kept here
// and shared by polling and preparation until resetTerminalState forgets it.
int stdinTerminal = -1;

namespace {

struct termios savedTerminal;
bool terminalPrepared = false;
long long lastPollMs = -1000;

// Returns true when standard input is a terminal.
bool stdinIsTerminal() {
    if (stdinTerminal < 0) stdinTerminal = isatty(0) == 1 ? 1 : 0;
    return stdinTerminal == 1;
}

}  // namespace

void pollKeyboard() {
    if (!stdinIsTerminal()) return;
    long long now = coarseMonotonicMs();
    // Polls less than 10 ms apart return before any system call on the keyboard.
    if (now - lastPollMs < 10) return;
    lastPollMs = now;
    for (;;) {
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) return;
        char keys[64];
        ssize_t r = ::read(0, keys, sizeof keys);
        if (r <= 0) return;
        if (std::memchr(keys, 3, static_cast<std::size_t>(r)) != nullptr) {
            onInterrupt(SIGINT);
            checkInterrupt();
        }
    }
}

void prepareTerminal() {
    if (!stdinIsTerminal() || terminalPrepared) return;
    if (tcgetattr(0, &savedTerminal) != 0) return;
    struct termios raw = savedTerminal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // With both values 0, a read returns at once even when no key is waiting.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &raw) == 0) terminalPrepared = true;
}

void restoreTerminal() {
    if (terminalPrepared) {
        tcsetattr(0, TCSANOW, &savedTerminal);
        terminalPrepared = false;
    }
}

void resetTerminalState() {
    stdinTerminal = -1;
    lastPollMs = -1000;
}

}  // namespace kanvet
