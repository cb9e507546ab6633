// The check run: the argument walk, one check per input, banner, timing and exits.
#pragma once

namespace kanvet {

// Runs the whole program and ends it through the exit path: with the exit code of a normal end
// after the last argument, or earlier where an option or a failure ends it.
[[noreturn]] void runKanvet(int argc, char** argv);
// Checks the current input stream to the current output stream.
void checkCurrentInput();
// Returns every module's state to that of a fresh process: default flags, no fault recording, lists
// and substitution table, standard streams, cleared exit guards, progress and lap timer.
void resetProcessState();

}  // namespace kanvet
