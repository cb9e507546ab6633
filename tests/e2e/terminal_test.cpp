// Kanvet on a terminal: text converted to the terminal's encoding, the keyboard poll without echo,
// Ctrl-C as an interrupt, and the terminal's settings restored on every end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace {

struct PtyRun {
    pid_t pid = -1;
    int master = -1;
    std::string seen;  // everything the terminal received
};

// Starts kanvet in its own session with a pseudo-terminal as standard input, output and error.
PtyRun startOnPty(const std::vector<std::string>& args, const std::string& cwd, const char* lang) {
    PtyRun run;
    int slave = -1;
    if (openpty(&run.master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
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

bool echoOn(int master) {
    termios t{};
    tcgetattr(master, &t);
    return (t.c_lflag & ECHO) != 0 && (t.c_lflag & ICANON) != 0;
}

// Returns a dictionary big enough that checking it takes a while.
std::string bigDictionary() {
    std::string line = crlf(sj(u8"ひきだし\t引き出し:名詞\n"));
    std::string bytes;
    bytes.reserve(line.size() * 1000000);
    for (int i = 0; i < 1000000; ++i) bytes += line;
    return bytes;
}

TEST(Terminal, TextIsConvertedToTheTerminalsEncoding) {
    TempDir dir;
    dir.write("dic", crlf(sj(u8"よみ漢字\t読み:名詞\n")));
    PtyRun run = startOnPty({"dic"}, dir.path(), "C.UTF-8");
    EXPECT_EQ(finish(run), 0);
    close(run.master);
    // The banner, the header and the annotation arrive as UTF-8; files would get Shift-JIS.
    // 入力 [ dic ]
    EXPECT_NE(run.seen.find("      \xe5\x85\xa5\xe5\x8a\x9b [ dic ]"), std::string::npos) << run.seen;
    EXPECT_NE(run.seen.find("\xe8\xa6\x8b\xe5\x87\xba\xe3\x81\x97\xe3\x81\x8c\xe4\xb8\x8d\xe6\xad\xa3"), std::string::npos)
        << run.seen;  // 見出しが不正
    EXPECT_EQ(run.seen.find("\x8c\xa9\x8f\x6f"), std::string::npos);  // no raw Shift-JIS 見出
    EXPECT_NE(run.seen.find("\x1b[80D   "), std::string::npos);       // escape sequences pass unchanged
}

TEST(Terminal, UndecodableBytesAreShownAsReplacementCharacters) {
    TempDir dir;
    dir.write("dic", "\x85\x40\xff\r\n");  // an unassigned double-byte code, then 0xFF
    PtyRun run = startOnPty({"-Q", "dic"}, dir.path(), "C.UTF-8");
    EXPECT_EQ(finish(run), 0);
    close(run.master);
    EXPECT_NE(run.seen.find("\xef\xbf\xbd"), std::string::npos) << run.seen;
}

TEST(Terminal, EchoIsOffDuringARunAndRestoredAfterwards) {
    TempDir dir;
    dir.write("big", bigDictionary());
    struct Ending {
        const char* name;
        int signal;  // 0: let it end normally
        int expectedExit;
    } endings[] = {{"normal end", 0, 0}, {"SIGTERM", SIGTERM, 128 + SIGTERM}, {"SIGHUP", SIGHUP, 128 + SIGHUP}};
    for (const Ending& e : endings) {
        PtyRun run = startOnPty({"-Q", "-o", "out", "big"}, dir.path(), "C.UTF-8");
        ASSERT_TRUE(echoOn(run.master));
        bool sawEchoOff = false;
        for (int i = 0; i < 200 && !sawEchoOff; ++i) {
            drain(run, 5);
            sawEchoOff = !echoOn(run.master);
        }
        EXPECT_TRUE(sawEchoOff) << e.name;
        if (e.signal != 0) kill(run.pid, e.signal);
        EXPECT_EQ(finish(run), e.expectedExit) << e.name;
        EXPECT_TRUE(echoOn(run.master)) << e.name;
        close(run.master);
    }
}

TEST(Terminal, CtrlCEndsTheRunWithCodeThree) {
    TempDir dir;
    dir.write("big", bigDictionary());
    PtyRun run = startOnPty({"-A", "-o", "out", "big"}, dir.path(), "C.UTF-8");
    bool sawEchoOff = false;
    for (int i = 0; i < 200 && !sawEchoOff; ++i) {
        drain(run, 5);
        sawEchoOff = !echoOn(run.master);
    }
    ASSERT_TRUE(sawEchoOff);
    char ctrlC = 3;
    ASSERT_EQ(write(run.master, &ctrlC, 1), 1);
    EXPECT_EQ(finish(run), 3);
    EXPECT_TRUE(echoOn(run.master));
    close(run.master);
    // インターラプト終了 in UTF-8
    EXPECT_NE(run.seen.find("\xe3\x82\xa4\xe3\x83\xb3\xe3\x82\xbf\xe3\x83\xbc\xe3\x83\xa9\xe3\x83\x97\xe3\x83\x88"
                            "\xe7\xb5\x82\xe4\xba\x86"),
              std::string::npos);
    std::string out = dir.read("out");
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
}

}  // namespace
