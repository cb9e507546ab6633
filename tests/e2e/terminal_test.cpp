// Kanvet on a terminal: text converted to the terminal's encoding, the keyboard poll without echo,
// Ctrl-C as an interrupt, and the terminal's settings restored on every end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace {

struct PtyRun {
    pid_t pid = -1;
    int master = -1;
    bool echoBeforeStart = false;  // the terminal was in canonical mode with echo before the program started
    std::string seen;              // everything the terminal received
};

// Returns true when the terminal is in canonical mode with echo.
bool echoOn(int master) {
    termios t{};
    tcgetattr(master, &t);
    return (t.c_lflag & ECHO) != 0 && (t.c_lflag & ICANON) != 0;
}

// Starts kanvet in its own session with a pseudo-terminal as standard input, output and error.
PtyRun startOnPty(const std::vector<std::string>& args, const std::string& cwd, const char* lang) {
    PtyRun run;
    int slave = -1;
    if (openpty(&run.master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
    // Read before the start: once the program runs it may change the mode at any moment.
    run.echoBeforeStart = echoOn(run.master);
    run.pid = fork();
    if (run.pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(slave);
        close(run.master);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        setenv("LC_ALL", lang, 1);
        signal(SIGINT, SIG_DFL);
        std::vector<char*> argv{const_cast<char*>(KANVET_BINARY)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(KANVET_BINARY, argv.data());
        _exit(127);
    }
    close(slave);
    return run;
}

// Reads what the terminal shows for up to ms milliseconds.
void drain(PtyRun& run, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{run.master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buf[65536];
        ssize_t n = read(run.master, buf, sizeof buf);
        if (n <= 0) {
            // The program closed the terminal; give it time to end.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return;
        }
        run.seen.append(buf, static_cast<size_t>(n));
    }
}

// Waits for the program to end, reading the terminal meanwhile; returns its exit code.
int finish(PtyRun& run) {
    int status = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        drain(run, 20);
        if (waitpid(run.pid, &status, WNOHANG) == run.pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    kill(run.pid, SIGKILL);
    waitpid(run.pid, &status, 0);
    return -1;
}

// Feeds a named pipe with a few dictionary lines and keeps it open until told to close it,
// so that the program waits for input for as long as the test needs.
struct SlowInput {
    std::string path;
    std::atomic<bool> close{false};
    std::thread writer;
    explicit SlowInput(const std::string& p) : path(p) {
        if (mkfifo(path.c_str(), 0600) != 0) std::abort();
        writer = std::thread([this] {
            int fd = open(path.c_str(), O_WRONLY);
            if (fd < 0) return;
            std::string line = crlf(sj(u8"ひきだし\t引き出し:名詞\n"));
            for (int i = 0; i < 100; ++i)
                if (write(fd, line.data(), line.size()) < 0) break;
            while (!close) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::close(fd);
        });
    }
    ~SlowInput() {
        close = true;
        if (writer.joinable()) writer.join();
    }
};

// Reads the terminal until the program has turned echo off; returns whether it did within 10 s.
bool waitForEchoOff(PtyRun& run) {
    for (int i = 0; i < 500; ++i) {
        drain(run, 20);
        if (!echoOn(run.master)) return true;
    }
    return false;
}

TEST(Terminal, EchoIsOffDuringARunAndRestoredAfterwards) {
    struct Ending {
        const char* name;
        int signal;  // 0: the input ends and the run ends normally
        int expectedExit;
    } endings[] = {{"normal end", 0, 0},
                   {"SIGTERM", SIGTERM, 128 + SIGTERM},
                   {"SIGHUP", SIGHUP, 128 + SIGHUP},
                   {"SIGQUIT", SIGQUIT, 128 + SIGQUIT},
                   {"SIGINT", SIGINT, 3}};
    for (const Ending& e : endings) {
        TempDir dir;
        SlowInput input(dir.file("fifo"));
        PtyRun run = startOnPty({"-Q", "-o", "out", "fifo"}, dir.path(), "C.UTF-8");
        ASSERT_TRUE(run.echoBeforeStart);
        EXPECT_TRUE(waitForEchoOff(run)) << e.name;
        if (e.signal != 0)
            kill(run.pid, e.signal);
        else
            input.close = true;
        EXPECT_EQ(finish(run), e.expectedExit) << e.name;
        EXPECT_TRUE(echoOn(run.master)) << e.name;
        close(run.master);
    }
}

TEST(Terminal, CtrlCEndsTheRunWithCodeThree) {
    TempDir dir;
    SlowInput input(dir.file("fifo"));
    PtyRun run = startOnPty({"-A", "-o", "out", "fifo"}, dir.path(), "C.UTF-8");
    ASSERT_TRUE(waitForEchoOff(run));
    // Keystrokes typed meanwhile are swallowed, and Ctrl-C ends the run.
    ASSERT_EQ(write(run.master, "abc", 3), 3);
    drain(run, 100);
    char ctrlC = 3;
    ASSERT_EQ(write(run.master, &ctrlC, 1), 1);
    EXPECT_EQ(finish(run), 3);
    EXPECT_TRUE(echoOn(run.master));
    close(run.master);
    EXPECT_EQ(run.seen.find("abc"), std::string::npos) << run.seen;
    // インターラプト終了 in UTF-8
    EXPECT_NE(run.seen.find("\xe3\x82\xa4\xe3\x83\xb3\xe3\x82\xbf\xe3\x83\xbc\xe3\x83\xa9\xe3\x83\x97\xe3\x83\x88"
                            "\xe7\xb5\x82\xe4\xba\x86"),
              std::string::npos);
    std::string out = maskDates(dir.read("out"));
    std::string line = crlf(sj(u8"ひきだし\t引き出し:名詞\n"));
    std::string expected = reportHeader("fifo", " -A ");
    for (int i = 0; i < 100; ++i) expected += line;
    EXPECT_EQ(out, expected);
}

// On a terminal the tool formats show the banner and the progress, and their own texts (already in the
// locale's character set) reach the terminal unconverted, between the converted Shift-JIS texts.
TEST(Terminal, ToolFormatsShowTheBannerAndTheirOwnTextsUnconverted) {
    TempDir dir;
    dir.write("d.dic", crlf(";c\nbad\n"));
    PtyRun run = startOnPty({"--format=gnu", "d.dic"}, dir.path(), "C.UTF-8");
    EXPECT_EQ(finish(run), 0);
    close(run.master);
    EXPECT_NE(run.seen.find("Kanvet Ver.0.68           User dictionary checker"), std::string::npos) << run.seen;
    EXPECT_NE(run.seen.find("\x1b[80D   " + std::string(reinterpret_cast<const char*>(u8"検査行"))), std::string::npos)
        << run.seen;
    EXPECT_NE(run.seen.find("d.dic:2: " + std::string(reinterpret_cast<const char*>(u8"不正行！")) + "\r\n"),
              std::string::npos)
        << run.seen;

    PtyRun help = startOnPty({"--help"}, dir.path(), "C.UTF-8");
    EXPECT_EQ(finish(help), 0);
    close(help.master);
    EXPECT_NE(help.seen.find(reinterpret_cast<const char*>(u8"エラーしていない行も出力")), std::string::npos)
        << help.seen;
    EXPECT_NE(help.seen.find("--encoding=ENC"), std::string::npos) << help.seen;
}

}  // namespace
