// The check run: the argument walk, one check per input, banner, report header, progress, timing and exits.
#pragma once

namespace kanvet {

// Runs the whole program; returns the exit code of a normal end.
int runKanvet(int argc, char** argv);
// Checks the current input stream to the current output stream.
void checkFile();
// Writes the four header lines to the current output.
void writeReportHeader();
// Loads the first configuration file found, which is the whole search: the file named after the program
// in the current directory, then beside the program, then kanvet.cfg of the user's configuration
// directory, then of the installation's configuration directory. Finding none is not reported.
void loadProgramConfiguration(const char* programPath);
// Sets the installation's configuration directory searched last (the program sets it at start; without
// it that place is skipped). The text must last as long as the program.
void setSystemConfigurationDirectory(const char* directory);
// Returns the program path used to find the configuration file.
const char* programPath();
// Returns every module's state to that of a fresh process: default flags, empty error list, lists
// and substitution table, standard streams, cleared exit guards, progress and lap timer.
void resetProcessState();

}  // namespace kanvet
