// End-to-end test helper: runs the real kanvet binary in a scratch directory and captures every byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "../support/sjis_literal.h"

struct RunResult {
    int exitCode = -1;   // exit status, or 128 + signal number; -2 when killed for taking too long
    std::string out;     // standard output, bytes as written (up to where its reader closed)
    std::string err;     // standard error, bytes as written
    long peakKiB = 0;    // peak resident memory of the program
    double seconds = 0;  // wall time from start to end
};

struct RunOptions {
    std::string cwd;               // working directory ("" = the current one)
    std::string stdinData;         // bytes fed to standard input (closed afterwards)
    bool stdinDevNull = false;     // standard input from /dev/null instead of a pipe
    std::string stdoutFile;        // when set, standard output goes to this file instead of a pipe
    long closeStdoutAfter = -1;    // >= 0: the reader of standard output closes it after that many bytes
    int interruptAfterMs = -1;     // when >= 0, SIGINT is sent after this many milliseconds
    int timeLimitMs = -1;          // when >= 0, the program is killed after this many milliseconds
    bool asNobody = false;         // run as an unprivileged user when the tests run as root
    std::string program;           // binary to run ("" = the built kanvet)
    std::vector<std::string> env;  // "NAME=VALUE" set, or "NAME" removed, in the program's environment
};

// When the test process's environment holds KANVET_E2E_LONG_DEFAULTS (not empty), every run of the
// built kanvet gets these default-valued long options in front of its arguments: the suites then show
// that a long option at its default changes no byte.
extern const std::vector<std::string> kDefaultLongOptions;

// The exit code of a run as another user that cannot reach the program at all.
constexpr int kCannotRunAsNobody = 125;

// Runs kanvet with args (without the program name) and returns what it wrote.
RunResult runKanvet(const std::vector<std::string>& args, const RunOptions& options = {});

// A scratch directory removed at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Returns path()/name.
    std::string file(const std::string& name) const;
    // Writes bytes to path()/name and returns the full path.
    std::string write(const std::string& name, const std::string& bytes) const;
    // Returns the bytes of path()/name ("" when missing).
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

  private:
    std::string path_;
};

// Returns report with the date and time of every third header line replaced by "DATE",
// so that reports can be compared byte for byte.
std::string maskDates(const std::string& report);

// Returns the four header lines (CR LF ends) of a report for input name and options text,
// with "DATE" in place of date and time, as maskDates leaves them.
std::string reportHeader(const std::string& inputName, const std::string& optionsText = " ");

// Returns the two banner lines on standard error for an input and an output name.
std::string banner(const std::string& inputName, const std::string& outputName);

// Returns text with every CR LF turned into LF.
std::string lfOnly(std::string_view text);

// Returns the line-count progress text for line n.
std::string progressLine(long n);
