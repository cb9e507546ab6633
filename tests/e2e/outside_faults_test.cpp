// Faults that come from outside the program: concurrent appenders, signals, a file-size limit, closed
// standard descriptors, stalled and non-blocking outputs, and opens that block. Each leaves whole lines
// in every file and pipe and ends with the exit status that tells what happened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace {

// "\t; エラー：不正行！": the annotation of a line that matches no line template.
std::string invalid() { return sj(u8"\t; エラー：不正行！"); }
const std::string kStdin = sj(u8"<標準入力>");
const std::string kStdout = sj(u8"<標準出力>");
const std::string kCannotWrite = sj(u8"ファイルに書き込めません！ : ");
const std::string kCannotRead = sj(u8"ファイルが読み込めません！ : ");
const std::string kInterrupted = sj(u8"インターラプト終了") + "\r\n";


// A valid dictionary line (CR LF end): "-A" writes it back unchanged.
const std::string kValidLine = crlf(sj(u8"ひきだし\t引き出し:名詞\n"));

// Returns n copies of the valid dictionary line.
std::string validLines(long n) {
    std::string bytes;
    bytes.reserve(kValidLine.size() * static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) bytes += kValidLine;
    return bytes;
}

// Returns the i-th line of an appender's input (without its line end): a tag, the number and a tail
// of varying length, so that lines of both runs differ and buffer ends fall anywhere in a line.
std::string appenderLine(char tag, long i) { return tag + std::to_string(i) + std::string(i % 53, '-'); }

// Returns the lines of text that end with CR LF; a tail without one is returned as the last line.
std::vector<std::string> reportLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Returns true when text ends with CR LF.
bool endsWithLineEnd(const std::string& text) {
    return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

TEST(OutsideFaults, ConcurrentAppendersLeaveNoBrokenLine) {
    // Two runs append their reports to one file at the same time, each about 200 write-outs long.
    // Every line of the file must be a whole line of one of the two reports, in its own order.
    constexpr long kLines = 250000;
    TempDir dir;
    for (char tag : {'a', 'b'}) {
        std::string bytes;
        for (long i = 0; i < kLines; ++i) bytes += appenderLine(tag, i) + "\r\n";
        dir.write(std::string(1, tag), bytes);
    }
    RunOptions o;
    o.cwd = dir.path();
    std::thread other([&] { runKanvet({"-Q", "-o", "both", "b"}, o); });
    RunResult r = runKanvet({"-Q", "-o", "both", "a"}, o);
    other.join();
    ASSERT_EQ(r.exitCode, 0);
    std::string both = dir.read("both");
    EXPECT_TRUE(endsWithLineEnd(both));
    std::set<std::string> headerLines;
    for (const char* name : {"a", "b"})
        for (const std::string& line : reportLines(reportHeader(name, " -Q "))) headerLines.insert(line);
    // A line is whole when it is a line of one report; whole lines of each report must come in order.
    long next[2] = {0, 0};
    long broken = 0;
    long outOfOrder = 0;
    long headers = 0;
    for (const std::string& line : reportLines(both)) {
        std::string masked = maskDates(line + "\r\n");
        masked.resize(masked.size() - 2);
        int run = line.empty() ? -1 : line[0] == 'a' ? 0 : line[0] == 'b' ? 1 : -1;
        long i = run >= 0 ? std::atol(line.c_str() + 1) : -1;
        if (run >= 0 && i < kLines && line == appenderLine(line[0], i) + invalid()) {
            if (i != next[run]) ++outOfOrder;
            next[run] = i + 1;
        } else if (headerLines.count(masked) != 0) {
            ++headers;
        } else {
            ++broken;
        }
    }
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(headers, 8);
    EXPECT_EQ(next[0], kLines);
    EXPECT_EQ(next[1], kLines);
}

// Returns the lines of text (CR LF ends) that are no line of any of the reports, whose dates are
// masked: the broken lines of a file that the reports were appended to.
long brokenLines(const std::string& text, const std::vector<std::string>& reports) {
    std::set<std::string> whole;
    for (const std::string& report : reports)
        for (const std::string& line : reportLines(report)) whole.insert(line);
    long broken = 0;
    for (const std::string& line : reportLines(text)) {
        std::string masked = maskDates(line + "\r\n");
        masked.resize(masked.size() - 2);
        if (whole.count(masked) == 0) ++broken;
    }
    return broken;
}

TEST(OutsideFaults, ALineLongerThanTheBufferGoesOutInOneWrite) {
    // Two runs append to one file at the same time, each with a report header of 120 KB (40,000
    // options): each header line goes out in one write of its own, so the other run's lines never
    // land inside it. (A fixed SOURCE_DATE_EPOCH makes every report the same bytes.)
    TempDir dir;
    dir.write("a", "first\r\n");
    dir.write("b", "second\r\n");
    RunOptions o;
    o.cwd = dir.path();
    o.env = {"SOURCE_DATE_EPOCH=0"};
    const std::vector<std::string> options(40000, "-Q");
    std::vector<std::string> argsA = options, argsB = options;
    for (const char* a : {"-o", "both", "a"}) argsA.push_back(a);
    for (const char* b : {"-o", "both", "b"}) argsB.push_back(b);
    std::vector<std::string> alone = options;
    alone.push_back("a");
    const std::string reportA = runKanvet(alone, o).out;
    alone.back() = "b";
    const std::string reportB = runKanvet(alone, o).out;
    ASSERT_GT(reportA.size(), 120000u);
    std::set<std::string> whole;
    for (const std::string& report : {reportA, reportB})
        for (const std::string& line : reportLines(report)) whole.insert(line);
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        std::thread other([&] { runKanvet(argsB, o); });
        RunResult r = runKanvet(argsA, o);
        other.join();
        ASSERT_EQ(r.exitCode, 0);
    }
    const std::string both = dir.read("both");
    long broken = 0;
    for (const std::string& line : reportLines(both))
        if (whole.count(line) == 0) ++broken;
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(both.size(), kRounds * (reportA.size() + reportB.size()));
    EXPECT_TRUE(endsWithLineEnd(both));
}

TEST(OutsideFaults, AnOutputFileThatEndsInsideALineGetsALineEndFirst) {
    // A "-o" file left by a run killed inside a write ends with part of a line: the next run writes a
    // line end first (of the kind its output uses), so that its first line stands on its own. A file
    // that ends with a line feed, an empty one and a run that writes nothing to the file are left as
    // they are.
    const std::string sjisInput = crlf(sj(u8"ひきだし\t引き出し:名詞\nbad\n"));
    const std::string utf8Input = "bad\n";
    struct Case {
        const char* name;
        std::string before;  // the file's bytes before the run
        std::vector<std::string> args;
        std::string lineEnd;  // what comes between those bytes and what the run writes
    } cases[] = {
        {"torn, report", "torn", {"-Q", "-o", "out", "sj"}, "\r\n"},
        {"torn at a CR, report", "torn\r", {"-Q", "-o", "out", "sj"}, "\r\n"},
        {"whole, report", "whole\r\n", {"-Q", "-o", "out", "sj"}, ""},
        {"LF only, report", "whole\n", {"-Q", "-o", "out", "sj"}, ""},
        {"empty, report", "", {"-Q", "-o", "out", "sj"}, ""},
        {"torn, clean", "torn", {"--format=clean", "-o", "out", "sj"}, "\r\n"},
        {"torn, gnu", "torn", {"--format=gnu", "-o", "out", "sj"}, "\n"},
        {"torn, UTF-8 report", "torn", {"--encoding=utf-8", "-Q", "-o", "out", "u8"}, "\n"},
        {"torn, UTF-8 clean", "torn", {"--encoding=utf-8", "--format=clean", "-o", "out", "u8ok"}, "\n"},
        {"torn, nothing written", "torn", {"--format=gnu", "-o", "out", "clean"}, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("sj", sjisInput);
        dir.write("u8", utf8Input);
        dir.write("u8ok", u8s(u8"ひきだし\t引き出し:名詞\n"));
        dir.write("clean", kValidLine);
        RunOptions o;
        o.cwd = dir.path();
        o.env = {"SOURCE_DATE_EPOCH=0"};
        // What the run writes to an empty file.
        RunResult alone = runKanvet(c.args, o);
        ASSERT_EQ(alone.exitCode, 0) << c.name;
        const std::string written = dir.read("out");
        dir.write("out", c.before);
        RunResult r = runKanvet(c.args, o);
        EXPECT_EQ(r.exitCode, 0) << c.name;
        EXPECT_EQ(dir.read("out"), c.before + c.lineEnd + written) << c.name;
    }
    {
        // The bytes of the line end are those of the report's lines.
        TempDir dir;
        dir.write("sj", sjisInput);
        dir.write("out", "torn");
        RunOptions o;
        o.cwd = dir.path();
        runKanvet({"-Q", "-o", "out", "sj"}, o);
        EXPECT_EQ(maskDates(dir.read("out")), "torn\r\n" + reportHeader("sj", " -Q ") + "bad" + invalid() + "\r\n");
    }

    // A run killed inside its report, then a run appending to the same file: whatever the kill left,
    // the second report starts on a line of its own.
    TempDir dir;
    const std::string bytes = validLines(400000);
    dir.write("big", bytes);
    dir.write("small", "bad\r\n");
    RunOptions o;
    o.cwd = dir.path();
    o.interruptSignal = SIGKILL;
    o.interruptWhenFile = dir.file("out");
    o.interruptAtBytes = 1 << 20;
    RunResult killed = runKanvet({"-Q", "-A", "-o", "out", "big"}, o);
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL);
    // The kill may stop the kernel's copy anywhere: the file is cut inside a line here.
    std::string left = dir.read("out");
    left.resize(left.size() - 3);
    dir.write("out", left);
    RunOptions plain;
    plain.cwd = dir.path();
    RunResult next = runKanvet({"-Q", "-o", "out", "small"}, plain);
    EXPECT_EQ(next.exitCode, 0);
    const std::string second = reportHeader("small", " -Q ") + "bad" + invalid() + "\r\n";
    EXPECT_TRUE(maskDates(dir.read("out")) == maskDates(left) + "\r\n" + second);
    EXPECT_EQ(brokenLines(dir.read("out"), {reportHeader("big", " -Q -A ") + bytes, second}), 1);  // the torn one
}

TEST(OutsideFaults, AWriteCutShortAtTheFileSizeLimitIsTakenBack) {
    // Two runs append to one file under a file-size limit of 100 KiB. Each checks the room left before
    // it writes, but the other may fill it first: the write that the limit cuts short is taken back,
    // so the file holds whole lines only and ends with a line end.
    constexpr long kLimit = 100 * 1024;
    TempDir dir;
    std::string bytesA, bytesB;
    for (long i = 0; i < 12000; ++i) {
        bytesA += appenderLine('a', i) + "\r\n";
        bytesB += appenderLine('b', i) + "\r\n";
    }
    dir.write("a", bytesA);
    dir.write("b", bytesB);
    std::string reportA = reportHeader("a", " -Q ");
    std::string reportB = reportHeader("b", " -Q ");
    for (long i = 0; i < 12000; ++i) {
        reportA += appenderLine('a', i) + invalid() + "\r\n";
        reportB += appenderLine('b', i) + invalid() + "\r\n";
    }
    RunOptions o;
    o.cwd = dir.path();
    o.fileSizeLimit = kLimit;
    long broken = 0;
    long unended = 0;
    for (int round = 0; round < 60; ++round) {
        unlink(dir.file("both").c_str());
        RunResult other;
        std::thread second([&] { other = runKanvet({"-Q", "-o", "both", "b"}, o); });
        RunResult r = runKanvet({"-Q", "-o", "both", "a"}, o);
        second.join();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(other.exitCode, 1);
        EXPECT_EQ(r.err, kCannotWrite + "both\r\n");
        const std::string both = dir.read("both");
        EXPECT_LE(both.size(), static_cast<std::size_t>(kLimit));
        broken += brokenLines(both, {reportA, reportB});
        if (!endsWithLineEnd(both)) ++unended;
    }
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(unended, 0);
}

TEST(OutsideFaults, SignalsMidRunLeaveWholeLinesAndEndTheProcessByTheSignal) {
    // The signal comes while the run writes its report, once the report file holds 1 MB: the lines held
    // are written out, the report is whole lines of the input, and the parent sees the signal. (SIGKILL
    // is in the next test: one that lands inside a write to a file may stop the kernel's copy at a page
    // boundary, which no program can prevent; the program's own writes always end at line ends.)
    const std::string bytes = validLines(800000);
    struct Case {
        const char* name;
        int signal;
        bool toStdout;  // the report goes to standard output (a file) instead of "-o"
    } cases[] = {{"SIGTERM", SIGTERM, false},
                 {"SIGHUP", SIGHUP, false},
                 {"SIGQUIT", SIGQUIT, false},
                 {"SIGTERM to stdout", SIGTERM, true},
                 {"SIGHUP to stdout", SIGHUP, true}};
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("big", bytes);
        RunOptions o;
        o.cwd = dir.path();
        o.interruptSignal = c.signal;
        o.interruptWhenFile = dir.file("out");
        o.interruptAtBytes = 1 << 20;
        if (c.toStdout) o.stdoutFile = dir.file("out");
        std::vector<std::string> args = c.toStdout ? std::vector<std::string>{"-Q", "-A", "big"}
                                                   : std::vector<std::string>{"-Q", "-A", "-o", "out", "big"};
        RunResult r = runKanvet(args, o);
        ASSERT_EQ(r.exitCode, 128 + c.signal) << c.name << ": the run ended before the signal";
        EXPECT_EQ(r.err, "") << c.name;
        std::string out = maskDates(dir.read("out"));
        std::string header = reportHeader("big", " -Q -A ");
        ASSERT_GE(out.size(), header.size()) << c.name;
        EXPECT_EQ(out.substr(0, header.size()), header) << c.name;
        std::string body = out.substr(header.size());
        EXPECT_GE(body.size(), 1u << 19) << c.name;
        EXPECT_TRUE(endsWithLineEnd(out)) << c.name;
        EXPECT_EQ(body.size() % kValidLine.size(), 0u) << c.name;
        EXPECT_TRUE(body == bytes.substr(0, body.size())) << c.name;
    }
}

TEST(OutsideFaults, ASignalTheParentLeftIgnoredStaysIgnored) {
    // A background job of a shell script starts with SIGINT ignored: the interrupt that comes once the
    // report file holds 1 MB changes nothing, and the run writes its whole report. The rows without the
    // signal ignored show that it comes while the run still writes.
    const std::string bytes = validLines(800000);
    struct Case {
        const char* name;
        int signal;
        bool ignored;
        int exitCode;
    } cases[] = {{"SIGINT ignored", SIGINT, true, 0},
                 {"SIGTERM ignored", SIGTERM, true, 0},
                 {"SIGINT", SIGINT, false, 3},
                 {"SIGTERM", SIGTERM, false, 128 + SIGTERM}};
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("big", bytes);
        RunOptions o;
        o.cwd = dir.path();
        o.interruptSignal = c.signal;
        o.interruptWhenFile = dir.file("out");
        o.interruptAtBytes = 1 << 20;
        if (c.ignored) o.ignoredSignals = {c.signal};
        RunResult r = runKanvet({"-Q", "-A", "-o", "out", "big"}, o);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        std::string out = maskDates(dir.read("out"));
        std::string full = reportHeader("big", " -Q -A ") + bytes;
        if (c.ignored) {
            EXPECT_EQ(r.err, "") << c.name;
            EXPECT_TRUE(out == full) << c.name;
        } else {
            EXPECT_LT(out.size(), full.size()) << c.name;
            EXPECT_TRUE(endsWithLineEnd(out)) << c.name;
        }
    }
}

// Feeds a named pipe with lines and keeps it open until the test is done with it, so that the
// program waits for more input for as long as the test needs. Once the program has read every byte,
// the file fedMarker is made.
struct SlowFifo {
    std::string path;
    std::string bytes;
    std::string fedMarker;
    std::atomic<bool> done{false};
    std::thread writer;
    SlowFifo(const std::string& p, std::string b) : path(p), bytes(std::move(b)), fedMarker(p + ".fed") {
        if (mkfifo(path.c_str(), 0600) != 0) std::abort();
        writer = std::thread([this] {
            // A program that ends early makes the writes fail instead of ending the test.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            int fd = open(path.c_str(), O_WRONLY);
            if (fd < 0) return;
            for (std::size_t at = 0; at < bytes.size();) {
                ssize_t w = write(fd, bytes.data() + at, bytes.size() - at);
                if (w <= 0) break;
                at += static_cast<std::size_t>(w);
            }
            for (int unread = 1; !done && ioctl(fd, FIONREAD, &unread) == 0 && unread > 0;)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (int marker = open(fedMarker.c_str(), O_WRONLY | O_CREAT, 0600); marker >= 0) close(marker);
            while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            close(fd);
        });
    }
    ~SlowFifo() { finish(); }
    void finish() {
        if (done.exchange(true)) return;
        // Unblocks a writer still waiting for the program to open the pipe.
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        writer.join();
        if (fd >= 0) close(fd);
    }
};

TEST(OutsideFaults, SignalsDuringABlockedReadWriteOutEveryLineRead) {
    // The input is a named pipe that delivered 10,000 lines (several full buffers) and then waits: the
    // signal is acted on where the read returns, after which the report holds every line read. Killed
    // outright, the run leaves the whole lines of the buffers written out before.
    constexpr long kLines = 10000;
    struct Case {
        const char* name;
        int signal;
        int exitCode;
        std::string err;
        bool everyLine;  // every line read is in the report
    } cases[] = {{"SIGTERM", SIGTERM, 128 + SIGTERM, "", true},
                 {"SIGHUP", SIGHUP, 128 + SIGHUP, "", true},
                 {"SIGQUIT", SIGQUIT, 128 + SIGQUIT, "", true},
                 {"SIGINT", SIGINT, 3, kInterrupted, true},
                 {"SIGKILL", SIGKILL, 128 + SIGKILL, "", false}};
    for (const Case& c : cases) {
        TempDir dir;
        SlowFifo fifo(dir.file("fifo"), validLines(kLines));
        RunOptions o;
        o.cwd = dir.path();
        o.interruptSignal = c.signal;
        // Every byte read, and the program waiting in the read of more.
        o.interruptWhenFile = fifo.fedMarker;
        o.interruptWhenBlockedIn = SYS_read;
        o.timeLimitMs = 20000;
        RunResult r = runKanvet({"-Q", "-A", "-o", "out", "fifo"}, o);
        fifo.finish();
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        std::string out = maskDates(dir.read("out"));
        std::string full = reportHeader("fifo", " -Q -A ") + validLines(kLines);
        if (c.everyLine) {
            EXPECT_TRUE(out == full) << c.name;
            continue;
        }
        EXPECT_GT(out.size(), 2u << 16) << c.name;
        EXPECT_LT(out.size(), full.size()) << c.name;
        EXPECT_TRUE(endsWithLineEnd(out)) << c.name;
        EXPECT_TRUE(out == full.substr(0, out.size())) << c.name;
    }
}

TEST(OutsideFaults, FileSizeLimitIsAWriteFailureAfterTheLastWholeLineThatFits) {
    // Under a file-size limit of 100 KiB the report keeps the whole lines that fit, and the run ends
    // with the write-failure message and exit code 1 instead of dying of the signal.
    constexpr long kLimit = 100 * 1024;
    const std::string bytes = validLines(10000);
    struct Case {
        const char* name;
        bool toStdout;
        std::string err;
    } cases[] = {{"-o file", false, kCannotWrite + "out\r\n"},
                 {"standard output", true, kCannotWrite + kStdout + "\r\n"}};
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("big", bytes);
        RunOptions o;
        o.cwd = dir.path();
        o.fileSizeLimit = kLimit;
        if (c.toStdout) o.stdoutFile = dir.file("out");
        std::vector<std::string> args = c.toStdout ? std::vector<std::string>{"-Q", "-A", "big"}
                                                   : std::vector<std::string>{"-Q", "-A", "-o", "out", "big"};
        RunResult r = runKanvet(args, o);
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        std::string raw = dir.read("out");
        EXPECT_LE(raw.size(), static_cast<std::size_t>(kLimit)) << c.name;
        EXPECT_GT(raw.size() + kValidLine.size(), static_cast<std::size_t>(kLimit)) << c.name;
        EXPECT_TRUE(endsWithLineEnd(raw)) << c.name;
        std::string out = maskDates(raw);
        std::string full = reportHeader("big", " -Q -A ") + bytes;
        EXPECT_TRUE(out == full.substr(0, out.size())) << c.name;
    }
}

TEST(OutsideFaults, ClosedStandardDescriptorsReceiveNothingAndFailAsStreams) {
    // Each standard descriptor closed at the start, alone and together. A closed descriptor is never
    // reused for a file of the run; reading a closed standard input and writing a closed standard output
    // fail as those streams, and with standard error closed the messages are lost but not the exit code.
    const std::string report = reportHeader("small") + "bad" + invalid() + "\r\n";
    const std::string quietReport = reportHeader("small", " -Q ") + "bad" + invalid() + "\r\n";
    const std::string badConfig = crlf(sj(u8"[漢字変換]\nえ\tゑ\n[Kanvet.Cfg]\n"));
    const std::string structure = sj(u8"設定ファイル（kanvet.cfg）の構造（1行目）が正しくありません！") + "\r\n";
    struct Case {
        const char* name;
        std::vector<int> closed;
        std::vector<std::string> args;
        bool config;  // a kanvet.cfg with a structure fault is in the directory
        int exitCode;
        std::string out;
        std::string err;
        std::string rep;  // the report file "rep" ("" = not made)
    } cases[] = {
        {"2: banner and progress are lost", {2}, {"-o", "rep", "small"}, false, 0, "", "", report},
        {"2: an open failure still ends with 1", {2}, {"-Q", "-o", "rep", "missing"}, false, 1, "", "", ""},
        {"0: the configuration is no input",
         {0},
         {"-Q"},
         true,
         1,
         reportHeader(kStdin, " -Q "),
         structure + kCannotRead + kStdin + "\r\n",
         ""},
        {"0: a named input is checked", {0}, {"-Q", "small"}, false, 0, quietReport, "", ""},
        {"1: debug lines fail",
         {1},
         {"-Q", "-D", "-o", "rep", "small"},
         false,
         1,
         "",
         kCannotWrite + kStdout + "\r\n",
         reportHeader("small", " -Q -D ") + "bad" + invalid() + "\r\n"},
        {"1: the report fails", {1}, {"-Q", "small"}, false, 1, "", kCannotWrite + kStdout + "\r\n", ""},
        {"1: a report file is written", {1}, {"-Q", "-o", "rep", "small"}, false, 0, "", "", quietReport},
        {"0 1 2: a report file is written", {0, 1, 2}, {"-o", "rep", "small"}, true, 0, "", "", report},
        {"0 1 2: the report fails", {0, 1, 2}, {"-Q", "small"}, false, 1, "", "", ""},
        {"0 1: reading and writing fail",
         {0, 1},
         {"-Q"},
         false,
         1,
         "",
         kCannotRead + kStdin + "\r\n" + kCannotWrite + kStdout + "\r\n",
         ""},
        {"1 2: the report fails unseen", {1, 2}, {"-Q", "small"}, false, 1, "", "", ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("small", crlf(sj(u8"ひきだし\t引き出し:名詞\nbad\n")));
        if (c.config) dir.write("kanvet.cfg", badConfig);
        RunOptions o;
        o.cwd = dir.path();
        o.closedDescriptors = c.closed;
        RunResult r = runKanvet(c.args, o);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(maskDates(r.out), c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(maskDates(dir.read("rep")), c.rep) << c.name;
        // No file of the run receives another stream's bytes, and no file is made but the report.
        EXPECT_EQ(dir.read("small"), crlf(sj(u8"ひきだし\t引き出し:名詞\nbad\n"))) << c.name;
        EXPECT_EQ(dir.read("kanvet.cfg"), c.config ? badConfig : "") << c.name;
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            files.insert(entry.path().filename().string());
        std::set<std::string> expected{"small"};
        if (c.config) expected.insert("kanvet.cfg");
        if (!c.rep.empty() || std::find(c.args.begin(), c.args.end(), "rep") != c.args.end()) expected.insert("rep");
        EXPECT_EQ(files, expected) << c.name;
    }
}

// Returns the directories of glibc's converter modules on this system.
std::vector<std::string> converterDirectories() {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const char* root : {"/usr/lib", "/usr/lib64", "/lib", "/lib64"}) {
        if (std::filesystem::is_directory(std::string(root) + "/gconv", ignored)) found.push_back(std::string(root) + "/gconv");
        for (const auto& entry : std::filesystem::directory_iterator(root, ignored))
            if (std::filesystem::is_directory(entry.path() / "gconv", ignored))
                found.push_back((entry.path() / "gconv").string());
    }
    return found;
}

// Runs kanvet with args in a private mount namespace where every converter module directory is an empty
// directory; exit code 125 when no such namespace can be made.
RunResult runWithoutConverters(const std::vector<std::string>& args, RunOptions o) {
    static TempDir empty;
    const std::string script =
        "e=$1; shift; while [ \"$1\" != -- ]; do mount --bind \"$e\" \"$1\" 2>/dev/null || exit 125; shift; done; "
        "shift; exec \"$@\"";
    std::vector<std::string> all{"--mount", "sh", "-c", script, "sh", empty.path()};
    for (const std::string& dir : converterDirectories()) all.push_back(dir);
    all.push_back("--");
    all.push_back(KANVET_BINARY);
    all.insert(all.end(), args.begin(), args.end());
    o.program = "/usr/bin/unshare";
    RunResult r = runKanvet(all, o);
    if (r.exitCode == 1 && r.out.empty() && r.err.find("unshare") != std::string::npos) r.exitCode = 125;
    return r;
}

TEST(OutsideFaults, WithoutConverterModulesEveryFormatIsAsBefore) {
    // The conversions between CP932 and UTF-8 are the program's own: with glibc's converter modules
    // hidden, or no descriptor left to load one, UTF-8 input and the tool formats give every byte
    // they give otherwise.
    if (access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "no unshare";
    ASSERT_FALSE(converterDirectories().empty());
    const std::u8string_view text = u8"ひきだし\t引き出し:名詞\nabc\nあい\t愛:名詞\n";
    const std::string utf8 = u8s(text);
    const std::string sjis = crlf(sj(text));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string out;  // "" = as the run with the converters gives it
    } cases[] = {
        {"UTF-8 clean", {"--encoding=utf-8", "--format=clean", "u8"}, 0,
         u8s(u8"ひきだし\t引き出し:名詞\nあい\t愛:名詞\n")},
        {"UTF-8 gnu", {"--encoding=utf-8", "--exit-code", "--format=gnu", "u8"}, 2, u8s(u8"u8:2: 不正行！\n")},
        {"UTF-8 json", {"--encoding=utf-8", "--format=json", "-A", "u8"}, 0, ""},
        {"UTF-8 report", {"--encoding=utf-8", "-Q", "-A", "u8"}, 0, ""},
        {"Shift-JIS gnu", {"--format=gnu", "sj"}, 0, u8s(u8"sj:2: 不正行！\n")},
        {"Shift-JIS json", {"--format=json", "sj"}, 0, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("u8", utf8);
        dir.write("sj", sjis);
        RunOptions o;
        o.cwd = dir.path();
        o.env = {"LC_ALL=C.UTF-8", "SOURCE_DATE_EPOCH=0"};  // a UTF-8 header has no date that maskDates finds
        RunResult normal = runKanvet(c.args, o);
        ASSERT_EQ(normal.exitCode, c.exitCode) << c.name;
        if (!c.out.empty()) {
            EXPECT_EQ(normal.out, c.out) << c.name;
        }
        RunResult hidden = runWithoutConverters(c.args, o);
        if (hidden.exitCode == 125) GTEST_SKIP() << "no mount namespace here: " << hidden.err;
        EXPECT_EQ(hidden.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(maskDates(hidden.out), maskDates(normal.out)) << c.name;
        EXPECT_EQ(hidden.err, normal.err) << c.name;
        // Five descriptors: the three standard ones, the input and the configuration file looked for;
        // none is left for a converter.
        o.maxOpenFiles = 5;
        RunResult full = runKanvet(c.args, o);
        EXPECT_EQ(full.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(maskDates(full.out), maskDates(normal.out)) << c.name;
    }
}

TEST(OutsideFaults, ALocaleCharacterSetWithoutItsConverterEndsTheRun) {
    // An EUC-JP locale needs iconv for every text written for people; without its converter module
    // the run names the character set and ends with exit code 1 before it writes anything else. With
    // the module, the gnu lines are written in EUC-JP.
    if (access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "no unshare";
    TempDir locales;
    const std::string make = "localedef -i ja_JP -f EUC-JP '" + locales.file("ja_JP.EUC-JP") + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no EUC-JP locale can be made here";
    TempDir dir;
    dir.write("sj", crlf(sj(u8"ひきだし\t引き出し:名詞\nabc\n")));
    RunOptions o;
    o.cwd = dir.path();
    o.env = {"LOCPATH=" + locales.path(), "LC_ALL=ja_JP.EUC-JP"};
    RunResult normal = runKanvet({"--format=gnu", "sj"}, o);
    EXPECT_EQ(normal.exitCode, 0);
    EXPECT_EQ(normal.out, "sj:2: \xC9\xD4\xC0\xB5\xB9\xD4\xA1\xAA\n");  // 不正行！ in EUC-JP
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--format=gnu", "sj"},
                                                  std::vector<std::string>{"-o", "out", "sj"}}) {
        RunResult r = runWithoutConverters(args, o);
        if (r.exitCode == 125) GTEST_SKIP() << "no mount namespace here: " << r.err;
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "kanvet: cannot convert texts to the locale's character set EUC-JP: iconv has no converter for it\n");
        EXPECT_FALSE(dir.exists("out"));
    }
}

TEST(OutsideFaults, SignalsDuringAWriteToAStalledReaderAreActedOn) {
    // Standard output is a pipe whose reader reads nothing for 8 s and then ends (`| sleep 8`). The
    // signal, sent once the program waits in its write, interrupts the blocked write and ends the run
    // at once.
    struct Case {
        const char* name;
        int signal;
        int exitCode;
    } cases[] = {{"SIGINT", SIGINT, 3}, {"SIGTERM", SIGTERM, 128 + SIGTERM}};
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("big", validLines(200000));
        RunOptions o;
        o.cwd = dir.path();
        o.stdoutStallMs = 8000;
        o.closeStdoutAfterStall = true;
        o.interruptSignal = c.signal;
        o.interruptWhenBlockedIn = SYS_write;
        o.timeLimitMs = 20000;
        RunResult r = runKanvet({"-Q", "-A", "big"}, o);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_LT(r.seconds, 6.0) << c.name;
    }
}

TEST(OutsideFaults, InterruptDuringAWriteToAStalledFifoWritesTheMessage) {
    // The output file is a named pipe whose reader never reads: the interrupt ends the blocked write,
    // and since the report does not go to standard output the interrupt message is written.
    TempDir dir;
    dir.write("big", validLines(200000));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        int fd = open(dir.file("fifo").c_str(), O_RDONLY);
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (fd >= 0) close(fd);
    });
    RunOptions o;
    o.cwd = dir.path();
    o.interruptWhenBlockedIn = SYS_write;
    o.timeLimitMs = 20000;
    RunResult r = runKanvet({"-Q", "-A", "-o", "fifo", "big"}, o);
    done = true;
    reader.join();
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, kInterrupted);
}

TEST(OutsideFaults, InterruptDuringABlockedOpenIsActedOn) {
    // Opening a named pipe waits for its other end; an interrupt meanwhile ends the run with exit code 3,
    // and the message is written when the report goes to a file already open.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* fifo;  // the named pipe that nobody opens
        std::string err;
        bool outMade;  // the report file "out" exists (empty)
    } cases[] = {
        {"input, report to a file", {"-Q", "-o", "out", "fifo"}, "fifo", kInterrupted, true},
        {"input, report to standard output", {"-Q", "fifo"}, "fifo", "", false},
        {"configuration file", {"-Q", "-o", "out", "small"}, "kanvet.cfg", kInterrupted, true},
        {"output file", {"-Q", "-o", "fifo", "small"}, "fifo", "", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("small", kValidLine);
        ASSERT_EQ(mkfifo(dir.file(c.fifo).c_str(), 0600), 0);
        RunOptions o;
        o.cwd = dir.path();
        o.interruptWhenBlockedIn = SYS_openat;
        o.timeLimitMs = 20000;
        RunResult r = runKanvet(c.args, o);
        EXPECT_EQ(r.exitCode, 3) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(dir.exists("out"), c.outMade) << c.name;
        EXPECT_EQ(dir.read("out"), "") << c.name;
    }
}

TEST(OutsideFaults, NonBlockingStandardInputWaitsForItsWriter) {
    // Standard input is a non-blocking pipe that is fed while the program reads: a read that finds
    // nothing yet waits instead of failing, and every line is checked.
    TempDir dir;
    const std::string bytes = validLines(100000);
    RunOptions o;
    o.cwd = dir.path();
    o.stdinData = bytes;
    o.stdinNonBlocking = true;
    o.timeLimitMs = 20000;
    RunResult r = runKanvet({"-Q", "-A"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(maskDates(r.out) == reportHeader(kStdin, " -Q -A ") + bytes);
}

TEST(OutsideFaults, NonBlockingStandardOutputWaitsForItsReader) {
    // Standard output is a non-blocking pipe whose reader starts only after 300 ms: the program waits
    // for room instead of failing, and the reader gets the whole report.
    TempDir dir;
    const std::string bytes = validLines(100000);
    dir.write("big", bytes);
    RunOptions o;
    o.cwd = dir.path();
    o.stdoutNonBlocking = true;
    o.stdoutStallMs = 300;
    o.timeLimitMs = 20000;
    RunResult r = runKanvet({"-Q", "-A", "big"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(maskDates(r.out) == reportHeader("big", " -Q -A ") + bytes);
}

}  // namespace
