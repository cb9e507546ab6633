// End-to-end test helper: runs the real kanvet binary in a scratch directory and captures every byte.
#pragma once

#include <sys/types.h>

#include <csignal>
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
    long maxOpenFiles = -1;        // >= 0: the program's limit of open descriptors (RLIMIT_NOFILE)
    std::string program;           // binary to run ("" = the built kanvet)
    std::vector<std::string> env;  // "NAME=VALUE" set, or "NAME" removed, in the program's environment
    // Faults from outside the program:
    int interruptSignal = SIGINT;        // the signal that interruptAfterMs and interruptWhenFile send
    std::string interruptWhenFile;       // when set, the signal is sent once this file holds interruptAtBytes
    long interruptAtBytes = 0;           //   bytes or more
    long interruptAtStdoutBytes = -1;    // >= 0: the signal is sent once standard output has given this many bytes
    long interruptWhenBlockedIn = -1;    // >= 0: the signal is sent once the program sleeps in this system call
                                         //   (SYS_read, SYS_write, SYS_openat): a wait that the signal must end
                                         // Of these three and interruptWhenFile, the signal waits for all set.
    std::vector<int> closedDescriptors;  // standard descriptors the program starts with closed
    long fileSizeLimit = -1;             // >= 0: the program's file-size limit in bytes (RLIMIT_FSIZE)
    int stdoutStallMs = -1;              // >= 0: standard output is not read for this long (a stalled reader),
                                         //   or until the program has closed its standard error
    bool closeStdoutAfterStall = false;  //   and is then closed unread (a reader that ends, like `| sleep N`)
    bool stdoutNonBlocking = false;      // the program's standard output pipe is in non-blocking mode
    bool stdinNonBlocking = false;       // the program's standard input pipe is in non-blocking mode
    std::vector<int> ignoredSignals;     // signals the program starts with ignored (a background job's SIGINT)
};

// When the test process's environment holds KANVET_E2E_LONG_DEFAULTS (not empty), every run of the
// built kanvet gets these default-valued long options in front of its arguments: the suites then show
// that a long option at its default changes no byte.
extern const std::vector<std::string> kDefaultLongOptions;

// Returns the bytes of a file ("" when it cannot be read).
std::string readFile(const std::string& path);
// Returns text split at LF, each line without its LF and without a CR before it.
std::vector<std::string> splitLines(const std::string& text);

// The exit code of a run as another user that cannot reach the program at all.
constexpr int kCannotRunAsNobody = 125;

// Returns an empty directory of the test process, made at the first call and removed when the tests
// end. A test that starts the program itself calls it before forking.
const std::string& emptyHomeDirectory();
// Points XDG_CONFIG_HOME and HOME at emptyHomeDirectory(), so that no configuration of the developer's
// own changes a result; called in the child before the program starts. Every run does this before its
// own environment changes.
void emptyConfigurationPlaces();

// Tells whether the process pid sleeps in the system call numbered call (a read, write or open
// that waits for its other end), from its state and its current system call in /proc.
bool sleepsInSystemCall(pid_t pid, long call);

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
