// The check run: the argument walk, one check per input, banner, report header, progress, timing and exits.
#pragma once

namespace kanvet {

// Runs the whole program; returns the exit code of a normal end.
int runKanvet(int argc, char** argv);
// Checks the current input stream to the current output stream.
void checkFile();
// Writes the four header lines to the current output.
void writeReportHeader();
// Loads the configuration file that belongs to the program (current directory, else beside it).
void loadProgramConfiguration(const char* programPath);
// Returns the program path used to find the configuration file.
const char* programPath();
// Returns every module's state to that of a fresh process: default flags, empty error list, lists
// and substitution table, standard streams, cleared exit guards, progress and lap timer.
void resetProcessState();

}  // namespace kanvet
