// End-to-end test helper: runs kanvet and captures its streams.
#include "e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace {

// Runs a program as a child process with pipes on its standard streams and returns what it wrote,
// how it ended and what it used. runKanvet builds the arguments and environment first, then forks;
// the child sets up its streams, limits and user before exec, while the parent feeds input, drains
// output and fires timed events from one poll loop. TempDir gives scratch directories, one of
// which serves as the empty home of the runs. The remaining functions read files, normalise text
// and build the expected header, banner and progress bytes.
long long nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

double nowSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Sets up, in the child before exec, the faults of options that come from outside the program.
void applyOutsideFaults(const RunOptions& options) {
    // No core file may appear in the working directory when a run ends by a signal.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (options.fileSizeLimit >= 0) {
        rlimit size{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(126);
    }
    // F_GETFL comes first so that the other status flags of the descriptor survive.
    if (options.stdoutNonBlocking && fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK) != 0) _exit(126);
    if (options.stdinNonBlocking && fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK) != 0) _exit(126);
    // This comes last because the fcntl calls above still need descriptors 0 and 1 open.
    for (int fd : options.closedDescriptors) close(fd);
}

// Returns the size of the file at path, or -1 when it is missing.
long fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

}  // namespace

const std::string& emptyHomeDirectory() {
    // mkdtemp creates the directory with mode 0700, so it is widened once, right after it is made;
    // later calls return the same path.
    static const TempDir home;
    // An unprivileged run must be able to look into it, and find nothing there.
    static const bool searchable = chmod(home.path().c_str(), 0755) == 0;
    (void)searchable;
    return home.path();
}

void emptyConfigurationPlaces() {
    setenv("XDG_CONFIG_HOME", emptyHomeDirectory().c_str(), 1);
    setenv("HOME", emptyHomeDirectory().c_str(), 1);
}

const std::vector<std::string> kDefaultLongOptions = {"--format=report", "--encoding=shift-jis"};

std::string lfOnly(std::string_view text) {
    std::string out;
    // Only a CR directly before an LF is dropped: "a\r\r\nb" becomes "a\r\nb", and a CR at the
    // very end stays.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final LF adds no empty line, but empty lines in between are kept: "a\r\n\nb\n" gives "a",
    // "" and "b".
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

namespace {

// Returns the program's environment: the test's own, with the configuration places pointed at an empty
// directory and then the run's changes ("NAME=VALUE" set, "NAME" removed).
std::vector<std::string> childEnvironment(const RunOptions& options) {
    std::vector<std::string> changes = {"XDG_CONFIG_HOME=" + emptyHomeDirectory(), "HOME=" + emptyHomeDirectory()};
    // The run's changes follow the two defaults, so a run that sets HOME itself replaces the empty
    // directory.
    changes.insert(changes.end(), options.env.begin(), options.env.end());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const std::string& change : changes) {
        std::string name = change.substr(0, change.find('='));
        // Comparing with the "=" included keeps HOME from matching a longer name such as HOMEDIR.
        // Erasing before adding also leaves one entry for a changed name.
        std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    return env;
}

// When the test process's environment names a file in KANVET_E2E_JSON_LINES, appends to it the
// standard output of a run that writes only json to it (every --format given is json, no -D lines,
// no -o file, read to its end), so that every json line of the suite can be checked against the
// schema afterwards.
void keepJsonLines(const std::vector<std::string>& args, const RunOptions& options, const RunResult& result) {
    const char* path = std::getenv("KANVET_E2E_JSON_LINES");
    if (path == nullptr || *path == '\0' || result.out.empty() || result.exitCode < 0) return;
    if (options.closeStdoutAfter >= 0 || options.closeStdoutAfterStall || !options.stdoutFile.empty()) return;
    bool json = false;
    for (const std::string& a : args) {
        if (a == "-D" || a == "-o") return;
        if (a.rfind("--format=", 0) != 0) continue;
        if (a != "--format=json") return;
        json = true;
    }
    if (!json) return;
    std::ofstream(path, std::ios::app | std::ios::binary) << result.out;
}

}  // namespace

bool sleepsInSystemCall(pid_t pid, long call) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string stat = readFile(proc + "/stat");
    const std::size_t name = stat.rfind(')');
    if (name == std::string::npos || name + 2 >= stat.size() || stat[name + 2] != 'S') return false;
    const std::string current = readFile(proc + "/syscall");
    char* end = nullptr;
    const long number = std::strtol(current.c_str(), &end, 10);
    return end != current.c_str() && number == call;
}

RunResult runKanvet(const std::vector<std::string>& args, const RunOptions& options) {
    // A program that ends before it has read its standard input closes the pipe: writing the rest
    // must then fail with EPIPE here, not kill the test binary.
    signal(SIGPIPE, SIG_IGN);
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) std::abort();
    std::string program = options.program.empty() ? std::string(KANVET_BINARY) : options.program;
    // Everything the child needs is made before the fork: other threads of the test may hold the
    // allocator's lock at that moment, so the child allocates nothing before it runs the program.
    std::vector<std::string> environment = childEnvironment(options);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    argv.push_back(program.data());
    const char* defaults = std::getenv("KANVET_E2E_LONG_DEFAULTS");
    if (options.program.empty() && defaults != nullptr && *defaults != '\0')
        for (const auto& a : kDefaultLongOptions) argv.push_back(const_cast<char*>(a.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A reader that closes standard output at once has closed it before the program starts: closed
    // only after the fork, the program could have written all it writes into the pipe first.
    if (options.closeStdoutAfter == 0) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }
    pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        for (int sig : options.ignoredSignals) signal(sig, SIG_IGN);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        if (options.stdinDevNull) {
            int fd = open("/dev/null", O_RDONLY);
            if (fd < 0) _exit(126);
            dup2(fd, 0);
        } else {
            dup2(inPipe[0], 0);
        }
        if (!options.stdoutFile.empty()) {
            int fd = open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd < 0) _exit(126);
            dup2(fd, 1);
        } else {
            dup2(outPipe[1], 1);
        }
        dup2(errPipe[1], 2);
        for (int fd = 3; fd < 256; ++fd) close(fd);
        if (options.maxOpenFiles >= 0) {
            rlimit limit{static_cast<rlim_t>(options.maxOpenFiles), static_cast<rlim_t>(options.maxOpenFiles)};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
        }
        applyOutsideFaults(options);
        if (options.asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        // The unprivileged user may be unable to reach the program (a build under a private home).
        if (options.asNobody && access(program.c_str(), X_OK) != 0) _exit(kCannotRunAsNobody);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (options.stdinDevNull) {
        close(inPipe[1]);
        inPipe[1] = -1;
    }
    RunResult result;
    size_t written = 0;
    int fds[3] = {outPipe[0], errPipe[0], inPipe[1]};
    long long start = nowMs();
    double startSeconds = nowSeconds();
    bool interrupted = false;
    bool killed = false;
    const bool watched = !options.interruptWhenFile.empty() || options.interruptAtStdoutBytes >= 0 ||
                         options.interruptWhenBlockedIn >= 0;
    if (inPipe[1] >= 0) fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    while (fds[0] >= 0 || fds[1] >= 0) {
        if (options.timeLimitMs >= 0 && !killed && nowMs() >= start + options.timeLimitMs) {
            kill(pid, SIGKILL);
            killed = true;
        }
        // The stall ends early once the program has ended (its standard error closed).
        bool stalled = options.stdoutStallMs >= 0 && fds[1] >= 0 && nowMs() < start + options.stdoutStallMs;
        if (!stalled && options.stdoutStallMs >= 0 && options.closeStdoutAfterStall && fds[0] >= 0) {
            close(fds[0]);
            fds[0] = -1;
            if (fds[1] < 0) break;
        }
        // The signal waits for every event the options name.
        if (watched && !interrupted &&
            (options.interruptWhenFile.empty() || fileSize(options.interruptWhenFile) >= options.interruptAtBytes) &&
            static_cast<long>(result.out.size()) >= options.interruptAtStdoutBytes &&
            (options.interruptWhenBlockedIn < 0 || sleepsInSystemCall(pid, options.interruptWhenBlockedIn))) {
            kill(pid, options.interruptSignal);
            interrupted = true;
        }
        if (fds[2] >= 0 && written >= options.stdinData.size()) {
            close(fds[2]);
            fds[2] = -1;
        }
        pollfd p[3];
        int n = 0;
        int which[3];
        for (int i = 0; i < 3; ++i) {
            if (fds[i] < 0 || (i == 0 && stalled)) continue;
            p[n].fd = fds[i];
            p[n].events = i == 2 ? POLLOUT : POLLIN;
            p[n].revents = 0;
            which[n++] = i;
        }
        // Waits no longer than until the next timed event.
        int timeout = -1;
        auto until = [&timeout](long long at) {
            long long left = at - nowMs();
            int ms = left > 0 ? static_cast<int>(left) : 0;
            if (timeout < 0 || ms < timeout) timeout = ms;
        };
        if (options.interruptAfterMs >= 0 && !interrupted) until(start + options.interruptAfterMs);
        if (options.timeLimitMs >= 0 && !killed) until(start + options.timeLimitMs);
        if (stalled) until(start + options.stdoutStallMs);
        if (watched && !interrupted) until(nowMs() + 1);
        int r = poll(p, static_cast<nfds_t>(n), timeout);
        if (options.interruptAfterMs >= 0 && !interrupted && nowMs() >= start + options.interruptAfterMs) {
            kill(pid, options.interruptSignal);
            interrupted = true;
        }
        if (r <= 0) continue;
        for (int k = 0; k < n; ++k) {
            int i = which[k];
            if (p[k].revents == 0) continue;
            if (i == 2) {
                ssize_t w = ::write(fds[2], options.stdinData.data() + written, options.stdinData.size() - written);
                if (w > 0) {
                    written += static_cast<size_t>(w);
                } else if (w < 0 && errno != EAGAIN) {
                    close(fds[2]);
                    fds[2] = -1;
                }
                continue;
            }
            char buf[65536];
            ssize_t got = ::read(fds[i], buf, sizeof buf);
            if (got > 0) {
                (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(got));
                if (i == 0 && options.closeStdoutAfter > 0 &&
                    static_cast<long>(result.out.size()) >= options.closeStdoutAfter) {
                    close(fds[0]);
                    fds[0] = -1;
                }
            } else if (got == 0 || errno != EINTR) {
                close(fds[i]);
                fds[i] = -1;
            }
        }
    }
    if (fds[2] >= 0) close(fds[2]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.seconds = nowSeconds() - startSeconds;
    result.peakKiB = usage.ru_maxrss;
    result.exitCode = killed ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    keepJsonLines(args, options, result);
    return result;
}

TempDir::TempDir() {
    // mkdtemp writes the final name into this array, so it must be modifiable.
    char tmpl[] = "/tmp/kanvet-test-XXXXXX";
    char* p = mkdtemp(tmpl);
    if (p == nullptr) std::abort();
    path_ = p;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken away the owner's rights, without which the contents could not be
    // removed. The error code keeps the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    std::string full = file(name);
    // The stream closes on return, so a program started afterwards finds the bytes in the file.
    std::ofstream f(full, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream f(file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool TempDir::exists(const std::string& name) const {
    // stat follows symbolic links, so a link to nothing counts as absent.
    struct stat st;
    return stat(file(name).c_str(), &st) == 0;
}

std::string maskDates(const std::string& report) {
    // The third header line ends with "}  " + date + （weekday） + time; mask everything after "}  ".
    static const std::regex dateTail(
        "(;\\[ [^\\r\\n]* \\] \\{[^\\r\\n]*\\}  )[0-9 ]{4}\\x94\\x4e[0-9 ]{2}\\x8c\\x8e[0-9 ]{2}\\x93\\xfa"
        "\\x81\\x69..\\x81\\x6a[0-9 ]{2}\\x8e\\x9e[0-9 ]{2}\\x95\\xaa[0-9 ]{2}\\x95\\x62");
    // $1 puts back the line up to the two spaces after "}"; text that does not match stays as it
    // is.
    return std::regex_replace(report, dateTail, "$1DATE");
}

std::string reportHeader(const std::string& inputName, const std::string& optionsText) {
    // With the default options text, the third line for in.txt reads ";[ in.txt ] { }  DATE".
    return ";\r\n;Kanvet Ver.0.68         User dictionary checker\r\n;[ " + inputName + " ] {" + optionsText +
           "}  DATE\r\n;\r\n";
}

std::string banner(const std::string& inputName, const std::string& outputName) {
    // Only the literals go through sj; the names are joined as they are, so callers pass them in
    // the output's encoding.
    return "\r\nKanvet Ver.0.68           User dictionary checker\r\n      " + sj(u8"入力 [ ") + inputName +
           sj(u8" ] => 出力 [ ") + outputName + " ] \r\n";
}

std::string progressLine(long n) {
    char num[32];
    // The number is right-aligned in ten columns: 12 gets eight spaces before it. The escape
    // sequences move the cursor back 80 columns and clear the rest of the line, so each text
    // overwrites the last.
    std::snprintf(num, sizeof num, "%10ld", n);
    return "\x1b[80D   " + sj(u8"検査行") + num + "\x1b[0K";
}
