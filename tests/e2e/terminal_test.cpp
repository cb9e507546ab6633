// Kanvet on a terminal: text converted to the terminal's encoding, the report and the progress sharing one
// screen, file names shown in the terminal's characters, the keyboard poll without echo, Ctrl-C as an
// interrupt, and the terminal's settings restored on every end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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

// Starts kanvet in its own session with a pseudo-terminal as standard input, output and error, TERM set
// to term (removed when nullptr) and, unless columns is 0, a terminal of that many columns.
PtyRun startOnPty(const std::vector<std::string>& args, const std::string& cwd, const char* lang,
                  const char* term = "xterm", unsigned short columns = 0) {
    PtyRun run;
    int slave = -1;
    winsize size{24, columns, 0, 0};
    if (openpty(&run.master, &slave, nullptr, nullptr, columns != 0 ? &size : nullptr) != 0) std::abort();
    // Read before the start: once the program runs it may change the mode at any moment.
    run.echoBeforeStart = echoOn(run.master);
    emptyHomeDirectory();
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
        emptyConfigurationPlaces();
        setenv("LC_ALL", lang, 1);
        if (term != nullptr)
            setenv("TERM", term, 1);
        else
            unsetenv("TERM");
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
        if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
            // What the program wrote just before it ended may still wait in the terminal: read it
            // up to the end the closed terminal reports.
            drain(run, 1000);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    kill(run.pid, SIGKILL);
    waitpid(run.pid, &status, 0);
    return -1;
}

// Feeds a named pipe with a few dictionary lines and keeps it open until told to close it,
// so that the program waits for input for as long as the test needs. fed is set once the program
// has read every line.
struct SlowInput {
    std::string path;
    std::atomic<bool> close{false};
    std::atomic<bool> fed{false};
    std::thread writer;
    explicit SlowInput(const std::string& p) : path(p) {
        // The program may end before the lines are written: the write then fails with EPIPE
        // instead of ending the test binary.
        signal(SIGPIPE, SIG_IGN);
        if (mkfifo(path.c_str(), 0600) != 0) std::abort();
        writer = std::thread([this] {
            int fd = open(path.c_str(), O_WRONLY);
            if (fd < 0) return;
            std::string line = crlf(sj(u8"ひきだし\t引き出し:名詞\n"));
            for (int i = 0; i < 100; ++i)
                if (write(fd, line.data(), line.size()) < 0) break;
            for (int unread = 1; !close && ioctl(fd, FIONREAD, &unread) == 0 && unread > 0;)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            fed = true;
            while (!close) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::close(fd);
        });
    }
    ~SlowInput() {
        close = true;
        if (writer.joinable()) writer.join();
    }
};

// Reads the terminal until the program has read every line of input and waits for more; returns
// whether it did within 20 s.
bool waitForEveryLineRead(PtyRun& run, const SlowInput& input) {
    for (int i = 0; i < 1000; ++i) {
        drain(run, 20);
        if (input.fed && sleepsInSystemCall(run.pid, SYS_read)) return true;
    }
    return false;
}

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
    // The report holds every line read: Ctrl-C comes once the program waits for more.
    ASSERT_TRUE(waitForEveryLineRead(run, input));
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

// What a terminal shows once it has drawn the bytes it received: the cursor moves and erasures of the
// program applied. Columns count characters; a TAB is kept as a character of its own and lines never
// wrap, which is enough to tell whether any text landed inside another.
class Screen {
  public:
    explicit Screen(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                std::size_t j = i + 2;
                long n = 0;
                bool hasNumber = false;
                while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9') {
                    n = n * 10 + (bytes[j++] - '0');
                    hasNumber = true;
                }
                if (j >= bytes.size()) break;
                control(bytes[j], hasNumber ? n : -1);
                i = j + 1;
            } else if (c == '\r') {
                column_ = 0;
                ++i;
            } else if (c == '\n') {
                if (++row_ == lines_.size()) lines_.emplace_back();
                ++i;
            } else {
                std::size_t length = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
                put(bytes.substr(i, length));
                i += length;
            }
        }
    }
    // Returns every line as UTF-8 text, the cursor's line last.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& cells : lines_) {
            std::string line;
            for (const auto& cell : cells) line += cell;
            out.push_back(line);
        }
        return out;
    }
    // Returns the sequences the model does not know, which a test expects none of.
    const std::string& unknown() const { return unknown_; }

  private:
    void control(char final, long n) {
        auto& line = lines_[row_];
        if (final == 'D') {
            long back = n < 0 ? 1 : n;
            column_ = static_cast<std::size_t>(back) >= column_ ? 0 : column_ - static_cast<std::size_t>(back);
        } else if (final == 'K' && n <= 0) {
            if (column_ < line.size()) line.resize(column_);
        } else {
            unknown_ += "ESC[" + std::to_string(n) + final + " ";
        }
    }
    void put(const std::string& character) {
        auto& line = lines_[row_];
        if (line.size() <= column_) line.resize(column_ + 1, " ");
        line[column_++] = character;
    }
    std::vector<std::vector<std::string>> lines_{1};
    std::size_t row_ = 0;
    std::size_t column_ = 0;
    std::string unknown_;
};

// Returns the UTF-8 text of CP932 bytes, as the terminal of a UTF-8 locale is to show it.
std::string utf8Of(const std::string& sjis) { return showSjis(sjis); }

// Returns the screen lines with the date and time of a report header line replaced by "DATE".
std::vector<std::string> maskScreenDates(std::vector<std::string> lines) {
    for (auto& line : lines) {
        std::size_t options = line.rfind("}  ");
        if (line.starts_with(";[ ") && options != std::string::npos) line = line.substr(0, options + 3) + "DATE";
    }
    return lines;
}

// Writes dictionary lines into a named pipe one at a time with a pause after each, then closes it,
// so that the progress display runs while the report is being written.
struct PacedInput {
    std::thread writer;
    PacedInput(const std::string& path, const std::vector<std::string>& lines, int pauseMs) {
        if (mkfifo(path.c_str(), 0600) != 0) std::abort();
        writer = std::thread([path, lines, pauseMs] {
            int fd = open(path.c_str(), O_WRONLY);
            if (fd < 0) return;
            for (const auto& line : lines) {
                if (write(fd, line.data(), line.size()) < 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            }
            ::close(fd);
        });
    }
    ~PacedInput() {
        if (writer.joinable()) writer.join();
    }
};

// Returns the two banner lines (and the blank line before them) as the screen shows them.
std::vector<std::string> bannerOnScreen(const std::string& input, const std::string& output) {
    return {"", "Kanvet Ver.0.68           User dictionary checker",
            "      \u5165\u529b [ " + input + " ] => \u51fa\u529b [ " + output + " ] "};
}

// The line-count progress text for line n as the screen shows it.
std::string progressOnScreen(long n) {
    char number[32];
    std::snprintf(number, sizeof number, "%10ld", n);
    return "   \u691c\u67fb\u884c" + std::string(number);
}

const std::string kStdoutOnScreen = "<\u6a19\u6e96\u51fa\u529b>";  // <標準出力>

TEST(TerminalScreen, ReportLinesStandWholeBetweenProgressTexts) {
    // Faulty lines spread through the input, which arrives slowly: the progress text is drawn between
    // report lines, and each report line must erase it rather than land inside it.
    const std::string good = crlf(sj(u8"かんじ\t漢字:名詞\n"));
    const std::string bad = crlf(sj(u8"あいう\tあいえ:名詞\n"));
    const std::string badOnScreen =
        "\u3042\u3044\u3046\t\u3042\u3044\u3048:\u540d\u8a5e\t; \u30a8\u30e9\u30fc\uff1a"
        "\u898b\u51fa\u3057\u3068\u6f22\u5b57\u304c\u4e0d\u4e00\u81f4\uff01";
    std::vector<std::string> input;
    for (int i = 1; i <= 40; ++i) input.push_back(i % 5 == 1 ? bad : good);
    // The report on standard output, and in a file that is the same terminal.
    struct Case {
        std::vector<std::string> args;
        std::string outputOnScreen;
    } cases[] = {{{"fifo"}, kStdoutOnScreen}, {{"-o", "/dev/tty", "fifo"}, "/dev/tty"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputOnScreen);
        TempDir dir;
        PacedInput feed(dir.file("fifo"), input, 15);
        PtyRun run = startOnPty(c.args, dir.path(), "C.UTF-8");
        EXPECT_EQ(finish(run), 0);
        close(run.master);

        Screen screen(run.seen);
        EXPECT_EQ(screen.unknown(), "");
        std::vector<std::string> expected = bannerOnScreen("fifo", c.outputOnScreen);
        for (const char* header : {";", ";Kanvet Ver.0.68         User dictionary checker", ";[ fifo ] { }  DATE", ";"})
            expected.push_back(header);
        for (int i = 0; i < 8; ++i) expected.push_back(badOnScreen);
        expected.push_back(progressOnScreen(40));  // the last progress text stands below the report
        expected.push_back("");
        EXPECT_EQ(maskScreenDates(screen.lines()), expected) << run.seen;
    }
}

TEST(TerminalScreen, TheLastProgressTextStandsBelowAFaultyLastLine) {
    // The last line is faulty: its report line erases the progress text that stood there, and the
    // last progress text is shown again below it before the run ends, on standard output and on a
    // file that is the same terminal, whether or not the input arrives slowly.
    const std::string good = crlf(sj(u8"かんじ\t漢字:名詞\n"));
    const std::string bad = crlf(sj(u8"あいう\tあいえ:名詞\n"));
    const std::string badOnScreen =
        "\u3042\u3044\u3046\t\u3042\u3044\u3048:\u540d\u8a5e\t; \u30a8\u30e9\u30fc\uff1a"
        "\u898b\u51fa\u3057\u3068\u6f22\u5b57\u304c\u4e0d\u4e00\u81f4\uff01";
    struct Case {
        std::vector<std::string> args;
        std::string outputOnScreen;
        int paceMs;
    } cases[] = {{{"fifo"}, kStdoutOnScreen, 15}, {{"-o", "/dev/tty", "fifo"}, "/dev/tty", 15}, {{"fifo"}, kStdoutOnScreen, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputOnScreen + " pace " + std::to_string(c.paceMs));
        TempDir dir;
        PacedInput feed(dir.file("fifo"), {good, good, good, bad}, c.paceMs);
        PtyRun run = startOnPty(c.args, dir.path(), "C.UTF-8");
        EXPECT_EQ(finish(run), 0);
        close(run.master);

        Screen screen(run.seen);
        EXPECT_EQ(screen.unknown(), "");
        std::vector<std::string> expected = bannerOnScreen("fifo", c.outputOnScreen);
        for (const char* header : {";", ";Kanvet Ver.0.68         User dictionary checker", ";[ fifo ] { }  DATE", ";"})
            expected.push_back(header);
        expected.push_back(badOnScreen);
        expected.push_back(progressOnScreen(4));
        expected.push_back("");
        EXPECT_EQ(maskScreenDates(screen.lines()), expected) << run.seen;
    }
}

TEST(TerminalScreen, MessagesStartOnALineOfTheirOwn) {
    // Structure messages of the configuration arrive while its progress text stands.
    TempDir dir;
    dir.write("kanvet.cfg", crlf(sj(u8"[Kanvet.Cfg]\n[不明]\n;\n[読み替え]\nかん\n;\n")));
    dir.write("dic.txt", crlf(sj(u8"かんじ\t漢字:名詞\n")));
    PtyRun run = startOnPty({"-o", "out.txt", "dic.txt"}, dir.path(), "C.UTF-8");
    EXPECT_EQ(finish(run), 0);
    close(run.master);
    Screen screen(run.seen);
    EXPECT_EQ(screen.unknown(), "");
    std::vector<std::string> expected = bannerOnScreen("dic.txt", "out.txt");
    for (int line : {2, 5})
        expected.push_back(utf8Of(sj(u8"設定ファイル（kanvet.cfg）の構造（") + std::to_string(line) +
                                  sj(u8"行目）が正しくありません！")));
    expected.push_back(progressOnScreen(1));
    expected.push_back("");
    EXPECT_EQ(screen.lines(), expected) << run.seen;

    // The interrupt message while the check's progress text stands.
    TempDir slow;
    SlowInput input(slow.file("fifo"));
    PtyRun interrupted = startOnPty({"-o", "out", "fifo"}, slow.path(), "C.UTF-8");
    ASSERT_TRUE(waitForEchoOff(interrupted));
    ASSERT_TRUE(waitForEveryLineRead(interrupted, input));
    char ctrlC = 3;
    ASSERT_EQ(write(interrupted.master, &ctrlC, 1), 1);
    EXPECT_EQ(finish(interrupted), 3);
    close(interrupted.master);
    expected = bannerOnScreen("fifo", "out");
    expected.push_back("\u30a4\u30f3\u30bf\u30fc\u30e9\u30d7\u30c8\u7d42\u4e86");  // インターラプト終了
    expected.push_back("");
    EXPECT_EQ(Screen(interrupted.seen).lines(), expected) << interrupted.seen;
}

TEST(TerminalScreen, ACharacterSplitAcrossWritesIsShownWhole) {
    // 200 comment lines of 500 times 0x9F 0x40 (檗) make a report larger than the output buffer; under two
    // input names whose lengths differ by one, the buffer ends inside a character under one of them.
    std::string line = ";";
    for (int i = 0; i < 500; ++i) line += "\x9f\x40";
    std::string dictionary;
    for (int i = 0; i < 200; ++i) dictionary += line + "\r\n";
    std::string lineOnScreen = ";";
    for (int i = 0; i < 500; ++i) lineOnScreen += "\u6a97";
    for (const char* name : {"a.txt", "ab.txt"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        dir.write(name, dictionary);
        PtyRun run = startOnPty({"-Q", "-A", name}, dir.path(), "C.UTF-8");
        EXPECT_EQ(finish(run), 0);
        close(run.master);
        EXPECT_EQ(run.seen.find("\xef\xbf\xbd"), std::string::npos);
        std::vector<std::string> expected = {";", ";Kanvet Ver.0.68         User dictionary checker",
                                             ";[ " + std::string(name) + " ] { -Q -A }  DATE", ";"};
        for (int i = 0; i < 200; ++i) expected.push_back(lineOnScreen);
        expected.push_back("");
        EXPECT_TRUE(maskScreenDates(Screen(run.seen).lines()) == expected);
    }
}

TEST(TerminalScreen, BytesThatAreNoCharacterAreShownOneForOne) {
    // Comment lines, copied as they are under -A: a lead byte before a TAB, before ".", an unassigned
    // pair, and a lead byte before the line end. Each is one U+FFFD, and the byte after a lone lead byte
    // is shown as itself.
    TempDir dir;
    dir.write("f", ";ab\x93\tcd:x\r\n;\x93.txt\r\n;\x85\x40!\r\n;end\x93\r\n");
    PtyRun run = startOnPty({"-Q", "-A", "f"}, dir.path(), "C.UTF-8");
    EXPECT_EQ(finish(run), 0);
    close(run.master);
    std::vector<std::string> lines = Screen(run.seen).lines();
    ASSERT_GE(lines.size(), 4u);
    lines.erase(lines.begin(), lines.begin() + 4);
    std::vector<std::string> expected = {";ab\ufffd\tcd:x", ";\ufffd.txt", ";\ufffd!", ";end\ufffd", ""};
    EXPECT_EQ(lines, expected) << run.seen;
}

TEST(TerminalScreen, FileNamesInTheLocalesCharactersOnTheBannerAndInTheReport) {
    // 辞書.txt as UTF-8 bytes (the locale's) and as Shift-JIS bytes: the banner shows 辞書.txt, and the
    // Shift-JIS report holds its Shift-JIS bytes.
    const std::string jisho = sj(u8"辞書.txt");
    const std::string jishoOnScreen = "\u8f9e\u66f8.txt";
    struct Case {
        const char* name;
        const char* locale;
        std::string input;   // the name's bytes on the command line
        std::string output;  // the -o name's bytes
        std::string outputOnScreen;
        std::string outputInFile;
    } cases[] = {
        {"UTF-8 names", "C.UTF-8", "\u8f9e\u66f8.txt", "\u5831\u544a.txt", "\u5831\u544a.txt", sj(u8"報告.txt")},
        {"UTF-8 names in the C locale", "C", "\u8f9e\u66f8.txt", "out.txt", "out.txt", "out.txt"},
        {"a Shift-JIS name", "C.UTF-8", jisho, "out.txt", "out.txt", "out.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write(c.input, crlf(sj(u8"あいう\tあいえ:名詞\n")));
        PtyRun run = startOnPty({"-o", c.output, c.input}, dir.path(), c.locale);
        EXPECT_EQ(finish(run), 0);
        close(run.master);
        std::vector<std::string> lines = Screen(run.seen).lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], bannerOnScreen(jishoOnScreen, c.outputOnScreen)[2]);
        std::string report = maskDates(dir.read(c.output));
        EXPECT_EQ(
            showSjis(report.substr(0, report.find(";\r\n", 3))),
            showSjis(";\r\n;Kanvet Ver.0.68         User dictionary checker\r\n;[ " + jisho + " ] { }  DATE\r\n"));
    }
}

TEST(TerminalScreen, MessagesNameFilesInShiftJisText) {
    // 存在しない.txt and 報告 in UTF-8, the locale's characters: the messages hold their Shift-JIS form, and
    // the terminal shows the names whole, the full stop after the last kanji included.
    const std::string missing = "\u5b58\u5728\u3057\u306a\u3044.txt";
    const std::string directory = "\u5831\u544a";
    const std::string cannotOpen = sj(u8"ファイルがオープン出来ません！") + " : ";
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file(directory).c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{missing}, cannotOpen + sj(u8"存在しない.txt") + "\r\n"},
        {{"-o", directory, "x.txt"}, cannotOpen + sj(u8"報告") + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        RunOptions run;
        run.cwd = dir.path();
        run.stdinDevNull = true;
        run.env = {"LC_ALL=C.UTF-8"};
        RunResult r = runKanvet(c.args, run);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(showSjis(r.err), showSjis(c.err));

        PtyRun onTerminal = startOnPty(c.args, dir.path(), "C.UTF-8");
        EXPECT_EQ(finish(onTerminal), 1);
        close(onTerminal.master);
        EXPECT_EQ(Screen(onTerminal.seen).lines(),
                  (std::vector<std::string>{utf8Of(c.err.substr(0, c.err.size() - 2)), ""}));
    }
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

// Returns the progress texts that reached a terminal, each without its cursor return and erasure.
std::vector<std::string> progressTexts(const std::string& seen) {
    std::vector<std::string> texts;
    const std::string head = "\x1b[80D", tail = "\x1b[0K";
    for (std::size_t at = seen.find(head); at != std::string::npos; at = seen.find(head, at + 1)) {
        std::size_t end = seen.find(tail, at);
        if (end == std::string::npos) break;
        // The erasure of a standing progress text is a cursor return right before an erasure.
        if (end > at + head.size()) texts.push_back(seen.substr(at + head.size(), end - at - head.size()));
    }
    return texts;
}

// Returns the columns UTF-8 text takes at most: two for every character that is not ASCII.
std::size_t columnsOf(const std::string& utf8) {
    std::size_t columns = 0;
    for (unsigned char c : utf8)
        if (c < 0x80)
            ++columns;
        else if (c >= 0xc0)
            columns += 2;
    return columns;
}

// The configuration's progress text for line n as a UTF-8 terminal shows it, with the name as shown.
std::string configurationProgressOnScreen(const std::string& name, long n) {
    char number[32];
    std::snprintf(number, sizeof number, "%5ld", n);
    return "\u30b3\u30f3\u30d5\u30a3\u30b0\u30d5\u30a1\u30a4\u30eb\uff08" + name + "\uff09" + number +
           " \u884c\u76ee\u8aad\u307f\u8fbc\u307f";  // コンフィグファイル（NAME）N 行目読み込み
}

// Where TERM says the terminal cannot take cursor codes, no progress text (of the configuration or of the
// lines) is written; the banner, a message and the line end after the input stay.
TEST(TerminalScreen, NoProgressOnADumbTerminal) {
    struct Case {
        const char* name;
        const char* term;  // nullptr: no TERM at all
        bool progress;
    } cases[] = {{"TERM unset", nullptr, false}, {"TERM empty", "", false}, {"TERM=dumb", "dumb", false},
                 {"TERM=xterm", "xterm", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("kanvet.cfg", crlf(sj(u8"[Kanvet.Cfg]\n[不明]\n;\n")));
        dir.write("dic.txt", crlf(sj(u8"かんじ\t漢字:名詞\nあいう\tあいえ:名詞\n")));
        PtyRun run = startOnPty({"-o", "out.txt", "dic.txt"}, dir.path(), "C.UTF-8", c.term);
        EXPECT_EQ(finish(run), 0);
        close(run.master);
        EXPECT_EQ(run.seen.find("\x1b") == std::string::npos, !c.progress) << run.seen;
        if (c.progress) continue;
        std::vector<std::string> expected = bannerOnScreen("dic.txt", "out.txt");
        expected.push_back(utf8Of(sj(u8"設定ファイル（kanvet.cfg）の構造（2行目）が正しくありません！")));
        expected.push_back("");
        expected.push_back("");
        EXPECT_EQ(Screen(run.seen).lines(), expected) << run.seen;
    }
    // Standard error on a dumb terminal still shows the tool formats' lines on standard output.
    TempDir dir;
    dir.write("d.dic", crlf("bad\n"));
    PtyRun run = startOnPty({"--format=gnu", "d.dic"}, dir.path(), "C.UTF-8", "dumb");
    EXPECT_EQ(finish(run), 0);
    close(run.master);
    EXPECT_EQ(run.seen.find("\x1b"), std::string::npos) << run.seen;
    EXPECT_NE(run.seen.find("\r\nd.dic:1: " + std::string(reinterpret_cast<const char*>(u8"不正行！")) + "\r\n"),
              std::string::npos)
        << run.seen;
}

// On a terminal of any width a progress text fits in the width less one column, so that its cursor return
// reaches its start: a long configuration name loses characters from its start, with "…" in front, and
// the count stays whole; where the rest alone is too wide, the text is cut at its end.
TEST(TerminalScreen, ProgressTextsFitTheTerminalsWidth) {
    TempDir dir;
    const std::string folder = "a-configuration-folder-with-a-long-name/and-one-more-level";
    ASSERT_EQ(system(("mkdir -p '" + dir.file(folder) + "'").c_str()), 0);
    const std::string path = dir.file(folder + "/kanvet.cfg");
    dir.write(folder + "/kanvet.cfg", crlf("[Kanvet.Cfg]\n;\n"));
    dir.write("dic.txt", crlf(sj(u8"かんじ\t漢字:名詞\n")));
    const std::string ellipsis = "\u2026";
    struct Case {
        unsigned short columns;  // 0: the terminal does not say
        std::string lastConfigurationText;
    } cases[] = {
        // 40 columns of the text's own, 17 for the name's end.
        {60, configurationProgressOnScreen(ellipsis + path.substr(path.size() - 17), 2)},
        // The text's own 40 columns are more than 39: the name is "…" alone and the end is cut.
        {40, "\u30b3\u30f3\u30d5\u30a3\u30b0\u30d5\u30a1\u30a4\u30eb\uff08\u2026\uff09    2 \u884c\u76ee\u8aad\u307f"},
        // Unknown: 80 columns, 37 for the name's end.
        {0, configurationProgressOnScreen(ellipsis + path.substr(path.size() - 37), 2)},
        // Wider than 81 columns: 80 at most, as far as the cursor return reaches.
        {200, configurationProgressOnScreen(ellipsis + path.substr(path.size() - 38), 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        PtyRun run = startOnPty({"--config=" + path, "-o", "out.txt", "dic.txt"}, dir.path(), "C.UTF-8", "xterm",
                                c.columns);
        EXPECT_EQ(finish(run), 0);
        close(run.master);
        std::vector<std::string> texts = progressTexts(run.seen);
        ASSERT_GE(texts.size(), 2u) << run.seen;
        const std::size_t width = c.columns == 0 ? 79 : c.columns > 81 ? 80 : c.columns - 1u;
        for (const std::string& text : texts) EXPECT_LE(columnsOf(text), width) << text;
        EXPECT_EQ(texts[texts.size() - 2], c.lastConfigurationText);
        EXPECT_EQ(texts.back(), progressOnScreen(1));
        std::vector<std::string> lines = Screen(run.seen).lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], progressOnScreen(1));
    }
}

// The screen of a real terminal emulator (tmux) of 40 columns: the configuration's progress text at a long
// path leaves no half line behind; the last progress text of the lines stands alone on its row.
TEST(TerminalScreen, FortyColumnsShowNoWrappedProgress) {
    if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed (apt-get install tmux)";
    TempDir dir;
    const std::string folder = "a-configuration-folder-with-a-long-name";
    ASSERT_EQ(system(("mkdir -p '" + dir.file(folder) + "'").c_str()), 0);
    std::string configuration = "[Kanvet.Cfg]\n";
    for (int i = 0; i < 200; ++i) configuration += ";\n";
    dir.write(folder + "/kanvet.cfg", crlf(configuration));
    std::string dictionary;
    for (int i = 0; i < 300; ++i) dictionary += sj(u8"かんじ\t漢字:名詞\n");
    dir.write("d.txt", crlf(dictionary));
    const std::string socket = dir.file("tmux.socket");
    const std::string script = "cd '" + dir.path() + "' && XDG_CONFIG_HOME='" + dir.path() + "' HOME='" +
                               dir.path() + "' LC_ALL=C.UTF-8 '" + KANVET_BINARY + "' '--config=" + dir.file(folder) +
                               "/kanvet.cfg' -o out d.txt; touch done; sleep 60";
    const std::string tmux = "tmux -u -S '" + socket + "' -f /dev/null ";
    ASSERT_EQ(system((tmux + "new-session -d -x 40 -y 12 \"" + script + "\"").c_str()), 0);
    for (int i = 0; i < 200 && !dir.exists("done"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(dir.exists("done"));
    std::string screen;
    if (FILE* p = popen((tmux + "capture-pane -p").c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) screen.append(buf, n);
        pclose(p);
    }
    system((tmux + "kill-server 2>/dev/null").c_str());
    std::vector<std::string> rows = splitLines(screen);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    // The banner's first line is 49 columns wide and takes two rows.
    const std::vector<std::string> expected = {
        "",
        "Kanvet Ver.0.68           User dictionar",
        "y checker",
        "      \u5165\u529b [ d.txt ] => \u51fa\u529b [ out ]",
        progressOnScreen(300),
    };
    EXPECT_EQ(rows, expected) << screen;
    std::printf("The 40-column screen:\n%s", screen.c_str());
}

// Bytes from a dictionary or a file name reach a terminal as text: control bytes in caret notation, DEL as
// "^?", U+0080-U+009F of UTF-8 text as "<U+009B>"; the line ends the program writes stay line ends.
// Files and pipes get the bytes themselves.
TEST(TerminalScreen, ControlBytesAreShownNeverObeyed) {
    // ESC [ 2 J (clear the screen), an OSC that sets the window title and ends with BEL, DEL, a form
    // feed, and a lead byte before ESC (no character: U+FFFD, then ^[).
    const std::string hostile = ";a\x1b[2Jb\x1b]0;title\x07" "c\x7f" "d\fe\x93\x1b" "f";
    const std::string hostileOnScreen = ";a^[[2Jb^[]0;title^Gc^?d^Le\ufffd^[f";
    TempDir dir;
    dir.write("d.dic", hostile + "\r\n");
    dir.write("e\x1b[31mx.dic", crlf("bad\n"));
    dir.write("u.txt", ";x\xc2\x9by\xc2\xa0z\n");
    // Line feeds and a CR LF inside file names, one after a lead byte: text, never a line end.
    dir.write("l\nf.dic", crlf("bad\n"));
    dir.write("c\r\nr\x93\n.dic", crlf("bad\n"));

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> lastLines;  // the screen's last lines (dates masked)
        int exitCode = 0;
    } cases[] = {
        {"a line feed in a file name in the banner",
         {"-o", "out", "l\nf.dic"},
         {"      \u5165\u529b [ l^Jf.dic ] => \u51fa\u529b [ out ] ", progressOnScreen(1), ""}},
        {"a line feed in a file name in the report header",
         {"-Q", "l\nf.dic"},
         {";[ l^Jf.dic ] { -Q }  DATE", ";", "bad\t; \u30a8\u30e9\u30fc\uff1a\u4e0d\u6b63\u884c\uff01", ""}},
        {"CR LF and a lead byte before a line feed in a file name",
         {"-o", "out", "c\r\nr\x93\n.dic"},
         {"      \u5165\u529b [ c^M^Jr\ufffd^J.dic ] => \u51fa\u529b [ out ] ", progressOnScreen(1), ""}},
        {"a line feed in the name of a file that cannot be opened",
         {"-Q", "no\nne.dic"},
         {"\u30d5\u30a1\u30a4\u30eb\u304c\u30aa\u30fc\u30d7\u30f3\u51fa\u6765\u307e\u305b\u3093\uff01 : no^Jne.dic", ""},
         1},
        {"a line feed in a file name in a message for tools",
         {"-Q", "--format=gnu", "no\nne.dic"},
         {"\u30d5\u30a1\u30a4\u30eb\u304c\u30aa\u30fc\u30d7\u30f3\u51fa\u6765\u307e\u305b\u3093\uff01 : no^Jne.dic", ""},
         1},
        {"the report of a Shift-JIS line", {"-Q", "-A", "d.dic"}, {hostileOnScreen, ""}},
        {"a file name in the banner and the report header",
         {"-o", "out", "e\x1b[31mx.dic"},
         {"      \u5165\u529b [ e^[[31mx.dic ] => \u51fa\u529b [ out ] ", progressOnScreen(1), ""}},
        {"a file name in a gnu line", {"-Q", "--format=gnu", "e\x1b[31mx.dic"},
         {"e^[[31mx.dic:1: \u4e0d\u6b63\u884c\uff01", ""}},
        {"a UTF-8 line", {"-Q", "-A", "--encoding=utf-8", "u.txt"}, {";x<U+009B>y\u00a0z\t; \u30a8\u30e9\u30fc\uff1aShift-JIS \u3067\u66f8\u3051\u306a\u3044\u6587\u5b57\uff01", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyRun run = startOnPty(c.args, dir.path(), "C.UTF-8");
        EXPECT_EQ(finish(run), c.exitCode);
        close(run.master);
        Screen screen(run.seen);
        EXPECT_EQ(screen.unknown(), "") << run.seen;
        EXPECT_EQ(run.seen.find('\x07'), std::string::npos);
        EXPECT_EQ(run.seen.find('\x7f'), std::string::npos);
        std::vector<std::string> lines = maskScreenDates(screen.lines());
        ASSERT_GE(lines.size(), c.lastLines.size());
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(c.lastLines.size()));
        EXPECT_EQ(lines, c.lastLines) << run.seen;
    }

    // A pipe gets the line as it is.
    RunOptions pipe;
    pipe.cwd = dir.path();
    pipe.stdinDevNull = true;
    RunResult r = runKanvet({"-Q", "-A", "d.dic"}, pipe);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find(hostile + "\r\n"), std::string::npos) << showSjis(r.out);
    // A pipe gets a line feed of a file name as every line feed: CR LF.
    r = runKanvet({"-A", "l\nf.dic"}, pipe);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find(" [ l\r\nf.dic ] => "), std::string::npos) << showSjis(r.err);
    EXPECT_NE(r.out.find(";[ l\r\nf.dic ] {"), std::string::npos) << showSjis(r.out);
}

}  // namespace
