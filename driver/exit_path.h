// The exit path's connection to the streams and the terminal.
#pragma once

namespace kanvet {

// Hands the exit path of support/process the streams and the terminal it writes out, closes and
// restores when the program ends. Called first at start-up and by resetProcessState.
void connectExitPath();

}  // namespace kanvet
