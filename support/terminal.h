// The terminal and the keyboard: non-canonical mode during a run over named files, and the poll
// for Ctrl-C typed while the program reads a file.
#pragma once

namespace kanvet {

// Reads pending keystrokes when standard input is a terminal; a Ctrl-C among them raises the
// interrupt. Called only while the input is a named file (standard input then holds the keyboard).
void keyboardBreakPoll();
// Puts the terminal into non-canonical no-echo mode for a run over named files (when standard
// input is a terminal); restoreTerminal undoes it.
void prepareTerminal();
void restoreTerminal();
// Forgets whether standard input is a terminal (asked again on next use) and the last poll time.
void resetTerminalState();

}  // namespace kanvet
