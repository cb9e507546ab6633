// The check run: the argument walk, one check per input, banner, report header, progress, timing and exits.
#pragma once

#include <cstdint>

extern const char* const kTitle;    // "Kanvet"
extern const char* const kVersion;  // "Ver.0.68"
extern const char* const kNotice;   // "User dictionary checker"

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
// Sets the program path (the run does this from /proc/self/exe or argv[0]).
void setProgramPath(const char* path);

// Records an interrupt; the program acts on it at the next safe point.
void onInterrupt(int signal);
// Ends the program with exit code 3 when an interrupt was recorded.
void checkInterrupt();
// Returns true when an interrupt was recorded and not yet acted on.
bool interruptPending();
// Flushes and closes every stream and restores the terminal.
void closeAtExit();
// Flushes and closes everything, then ends the process with code.
[[noreturn]] void exitProgram(int code);
