// The search for the program's configuration file: the program's own path and the places searched.
#pragma once

namespace kanvet {

// Finds the program file's path (the target of /proc/self/exe, else argv0, else "kanvet") and keeps it.
void findProgramPath(const char* argv0);
// Returns the program path the configuration file is found by ("kanvet" before findProgramPath).
const char* programPath();
// Sets the installation's configuration directory searched last (the program sets it at start; without
// it that place is skipped). The text must last as long as the program.
void setSystemConfigurationDirectory(const char* directory);
// Loads the first configuration file found, which is the whole search: the file named after the program
// in the current directory, then beside the program, then kanvet.cfg of the user's configuration
// directory, then of the installation's configuration directory. Finding none is not reported.
void loadProgramConfiguration();

}  // namespace kanvet
