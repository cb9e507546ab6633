// The terminal and the keyboard: non-canonical mode during a run over named files, and the poll
// for Ctrl-C typed while the program reads a file.
#pragma once

namespace kanvet {

// Whether standard input is a terminal: -1 not yet asked, else 0 or 1. The state of this module,
// named here only so that the poll made for every line is one inlined test where it is not one.
extern int stdinTerminal;
// Reads pending keystrokes (keyboardBreakPoll's work when standard input may be a terminal).
void pollKeyboard();
// Reads pending keystrokes when standard input is a terminal; a Ctrl-C among them raises the
// interrupt. Called only while the input is a named file (standard input then holds the keyboard).
inline void keyboardBreakPoll() {
    if (stdinTerminal != 0) pollKeyboard();
}
// Puts the terminal into non-canonical no-echo mode for a run over named files (when standard
// input is a terminal); restoreTerminal undoes it.
void prepareTerminal();
void restoreTerminal();
// Forgets whether standard input is a terminal (asked again on next use) and the last poll time.
void resetTerminalState();

}  // namespace kanvet
